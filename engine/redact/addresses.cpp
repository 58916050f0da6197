/*
 * Finds IPv4, IPv6, MAC and e-mail addresses in a byte string in one left-to-right scan.
 * findAddresses stops only at bytes that may start a token. It sends an "@" to tryEmail, and any
 * other token that passes mayBeginAddress to tryMac, tryIpv6 and tryIpv4 in that order. The try
 * functions measure a candidate with the flag table, check it with the exact parsers and drop what
 * namesComputerV4 or namesComputerV6 rejects. lastEnd, the end of the latest match, limits how far
 * back an e-mail local part may reach.
 */
#include "engine/redact/addresses.h"

#include <algorithm>

namespace zep::redact {

namespace {

// A byte can carry several flags; kStart marks the bytes where the scan looks for a token:
// letters, digits, bytes from 0x80 up, ':' and '@'.
enum : uint8_t { kDigit = 1, kHex = 2, kAlnum = 4, kLocal = 8, kDomain = 16, kIpv6 = 32, kStart = 64 };

// Every byte from 0x80 up counts as a letter, so a UTF-8 letter touching an address also keeps it
// from being found.
struct ByteTable {
    uint8_t flags[256] = {};
    constexpr ByteTable() {
        for (int b = 0; b < 256; ++b) {
            uint8_t f = 0;
            bool digit = b >= '0' && b <= '9';
            bool lower = b >= 'a' && b <= 'z', upper = b >= 'A' && b <= 'Z';
            bool hex = digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
            if (digit) f |= kDigit;
            if (hex) f |= kHex | kIpv6;
            if (digit || lower || upper || b >= 0x80) f |= kAlnum | kLocal | kDomain;
            if (b == '.' || b == '_' || b == '%' || b == '+' || b == '-') f |= kLocal;
            if (b == '.' || b == '-') f |= kDomain;
            if (b == ':' || b == '.') f |= kIpv6;
            if (digit || lower || upper || b >= 0x80 || b == ':' || b == '@') f |= kStart;
            flags[b] = f;
        }
    }
};
constexpr ByteTable kTable;

// There is no bounds check: every caller tests the index against size first.
inline uint8_t flagsOf(const unsigned char* bytes, size_t at) { return kTable.flags[bytes[at]]; }

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isNetworkMask(const std::array<uint8_t, 4>& a) {
    uint32_t v = (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
    uint32_t inverted = ~v;
    return a[0] == 255 && (inverted & (inverted + 1)) == 0;
}

// Private ranges pass; the broadcast address fails through isNetworkMask.
bool namesComputerV4(const std::array<uint8_t, 4>& a) {
    if (a[0] == 0 || a[0] == 127 || a[0] >= 224) return false;  // unspecified, loopback, multicast, reserved
    return !isNetworkMask(a);
}

bool namesComputerV6(const std::array<uint8_t, 16>& a) {
    if (a[0] == 0xFF) return false;  // multicast
    bool zeroTo14 = std::all_of(a.begin(), a.begin() + 15, [](uint8_t b) { return b == 0; });
    if (zeroTo14 && (a[15] == 0 || a[15] == 1)) return false;  // unspecified, loopback
    // An IPv4 address mapped into IPv6 follows the IPv4 rules.
    bool mapped = std::all_of(a.begin(), a.begin() + 10, [](uint8_t b) { return b == 0; }) && a[10] == 0xFF && a[11] == 0xFF;
    if (mapped) return namesComputerV4({a[12], a[13], a[14], a[15]});
    return true;
}

// A run of n hex pairs with one separator ("-" or ":") that starts at `at`: its length, 0 for none.
size_t pairRun(const unsigned char* b, size_t size, size_t at, unsigned char& separator, size_t& pairs) {
    pairs = 0;
    size_t i = at;
    separator = 0;
    while (i + 1 < size && hexValue(b[i]) >= 0 && hexValue(b[i + 1]) >= 0) {
        ++pairs;
        i += 2;
        if (i + 2 < size && (b[i] == '-' || b[i] == ':') && (separator == 0 || b[i] == separator) && hexValue(b[i + 1]) >= 0 &&
            hexValue(b[i + 2]) >= 0) {
            separator = b[i];
            ++i;
        } else {
            break;
        }
    }
    return i - at;
}

bool tryMac(const unsigned char* b, size_t size, size_t at, AddressMatch& out) {
    unsigned char separator = 0;
    size_t pairs = 0;
    size_t length = pairRun(b, size, at, separator, pairs);
    if (pairs < 6 || separator == 0) return false;
    size_t end = at + length;
    if (end < size && (flagsOf(b, end) & kAlnum)) return false;
    if (pairs > 6 && separator == ':') return false;  // an IPv6 address or something else of colons
    // Six pairs and five separators span 17 bytes, so a longer dash run keeps only its last six
    // pairs.
    size_t begin = end - 17;  // the last six pairs
    bool allZero = true, allOne = true;
    for (size_t p = 0; p < 6; ++p) {
        int v = hexValue(b[begin + p * 3]) * 16 + hexValue(b[begin + p * 3 + 1]);
        allZero = allZero && v == 0;
        allOne = allOne && v == 0xFF;
    }
    if (allZero || allOne) return false;
    out = {begin, end, AddressKind::Mac};
    return true;
}

// Takes the longest run of hex digits, colons and dots, then trims trailing dots. If the run fails
// only because it ends in one colon, as "fe80::1:" before more text, that colon is dropped and the
// rest is parsed again.
bool tryIpv6(const unsigned char* b, size_t size, size_t at, AddressMatch& out) {
    size_t end = at;
    size_t colons = 0;
    while (end < size && (flagsOf(b, end) & kIpv6)) {
        colons += b[end] == ':';
        ++end;
    }
    if (colons < 2) return false;
    if (end < size && (flagsOf(b, end) & kAlnum)) return false;
    while (end > at && b[end - 1] == '.') --end;
    std::string_view token(reinterpret_cast<const char*>(b) + at, end - at);
    std::array<uint8_t, 16> address{};
    if (!parseIpv6(token, address)) {
        if (token.size() > 2 && token.back() == ':' && token[token.size() - 2] != ':' &&
            parseIpv6(token.substr(0, token.size() - 1), address))
            --end;
        else
            return false;
    }
    if (!namesComputerV6(address)) return false;
    out = {at, end, AddressKind::Ipv6};
    return true;
}

// The digit loop stops at four, so "1234.5.6.7" fails on its first part; values above 255 fail
// later in parseIpv4.
bool tryIpv4(const unsigned char* b, size_t size, size_t at, AddressMatch& out) {
    size_t i = at;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= size || b[i] != '.') return false;
            ++i;
        }
        size_t digits = 0;
        while (i < size && digits < 4 && (flagsOf(b, i) & kDigit)) ++i, ++digits;
        if (digits == 0 || digits > 3) return false;
    }
    if (i < size && (flagsOf(b, i) & kAlnum)) return false;
    if (i + 1 < size && b[i] == '.' && (flagsOf(b, i + 1) & kDigit)) return false;  // a longer dotted number
    std::array<uint8_t, 4> address{};
    if (!parseIpv4(std::string_view(reinterpret_cast<const char*>(b) + at, i - at), address)) return false;
    if (!namesComputerV4(address)) return false;
    out = {at, i, AddressKind::Ipv4};
    return true;
}

// An e-mail address around the "@" at `at`.
bool tryEmail(const unsigned char* b, size_t size, size_t at, size_t notBefore, AddressMatch& out) {
    size_t begin = at;
    while (begin > notBefore && (flagsOf(b, begin - 1) & kLocal)) --begin;
    while (begin < at && b[begin] == '.') ++begin;
    if (begin == at) return false;
    size_t end = at + 1;
    while (end < size && (flagsOf(b, end) & kDomain)) ++end;
    while (end > at + 1 && (b[end - 1] == '.' || b[end - 1] == '-')) --end;
    // At least two labels, none empty, the last of letters.
    size_t lastDot = 0;
    bool emptyLabel = b[at + 1] == '.';
    for (size_t i = at + 1; i < end; ++i)
        if (b[i] == '.') {
            if (b[i - 1] == '.') emptyLabel = true;
            lastDot = i;
        }
    if (lastDot == 0 || emptyLabel || end - lastDot < 3) return false;
    for (size_t i = lastDot + 1; i < end; ++i)
        if (!((b[i] | 0x20) >= 'a' && (b[i] | 0x20) <= 'z')) return false;
    out = {begin, end, AddressKind::Email};
    return true;
}

}  // namespace

bool parseIpv4(std::string_view text, std::array<uint8_t, 4>& out) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) value = value * 10 + (text[i++] - '0'), ++digits;
        if (digits == 0 || digits > 3 || value > 255) return false;
        out[part] = static_cast<uint8_t>(value);
    }
    return i == text.size();
}

// gap counts the groups read before "::". Afterwards the groups after it move to the end of the
// eight, with zeros between. "fe80::1" gives groups fe80 and 1 with gap 1, so full becomes
// fe80,0,0,0,0,0,0,1.
bool parseIpv6(std::string_view text, std::array<uint8_t, 16>& out) {
    out.fill(0);
    uint16_t groups[8] = {};
    int count = 0;
    int gap = -1;  // where "::" stands, in groups
    size_t i = 0;
    if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
        gap = 0;
        i = 2;
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    while (i < text.size()) {
        // Keeps a ninth group from being written past the array.
        if (count == 8) return false;
        // An IPv4 tail takes the last two groups.
        size_t dot = text.find('.', i);
        size_t colon = text.find(':', i);
        if (dot != std::string_view::npos && (colon == std::string_view::npos || dot < colon)) {
            std::array<uint8_t, 4> v4{};
            // A dotted tail needs two free groups, so at most six may come before it; parseIpv4
            // also fails if anything follows the quad.
            if (count > 6 || !parseIpv4(text.substr(i), v4)) return false;
            groups[count++] = static_cast<uint16_t>((v4[0] << 8) | v4[1]);
            groups[count++] = static_cast<uint16_t>((v4[2] << 8) | v4[3]);
            i = text.size();
            break;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (i < text.size() && hexValue(static_cast<unsigned char>(text[i])) >= 0) {
            if (++digits > 4) return false;
            value = value * 16 + static_cast<unsigned>(hexValue(static_cast<unsigned char>(text[i++])));
        }
        if (digits == 0) return false;
        groups[count++] = static_cast<uint16_t>(value);
        if (i == text.size()) break;
        if (text[i] != ':') return false;
        ++i;
        if (i < text.size() && text[i] == ':') {
            if (gap >= 0) return false;
            gap = count;
            ++i;
        } else if (i == text.size()) {
            return false;  // a single trailing colon
        }
    }
    if (gap < 0 && count != 8) return false;
    if (gap >= 0 && count > 7) return false;
    uint16_t full[8] = {};
    if (gap < 0) {
        std::copy(groups, groups + 8, full);
    } else {
        std::copy(groups, groups + gap, full);
        int tail = count - gap;
        std::copy(groups + gap, groups + count, full + (8 - tail));
    }
    for (int g = 0; g < 8; ++g) {
        out[static_cast<size_t>(g * 2)] = static_cast<uint8_t>(full[g] >> 8);
        out[static_cast<size_t>(g * 2 + 1)] = static_cast<uint8_t>(full[g] & 0xFF);
    }
    return true;
}

// Whether the token at `at` can begin an address: what follows its first hex digits (at most
// four) is the separator of one of the forms. Most tokens fail this at once.
bool mayBeginAddress(const unsigned char* b, size_t size, size_t at) {
    size_t i = at;
    while (i < size && i - at < 5 && hexValue(b[i]) >= 0) ++i;
    if (i == size) return false;
    const unsigned char next = b[i];
    // ':' fits IPv6 or a colon MAC, '.' after at most three digits fits IPv4, and '-' after
    // exactly one pair fits a dash MAC.
    return next == ':' || (next == '.' && i - at <= 3) || (next == '-' && i - at == 2);
}

std::vector<AddressMatch> findAddresses(std::string_view text) {
    std::vector<AddressMatch> found;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t lastEnd = 0;
    AddressMatch m;
    for (size_t i = 0; i < size;) {
        while (i < size && !(kTable.flags[b[i]] & kStart)) ++i;
        if (i == size) break;
        const unsigned char c = b[i];
        const uint8_t f = kTable.flags[c];
        if (c == '@') {
            if (tryEmail(b, size, i, lastEnd, m)) {
                // An address found inside the local part ("10.1.2.3@x.com") gives way.
                while (!found.empty() && found.back().end > m.begin) found.pop_back();
                found.push_back(m);
                lastEnd = i = m.end;
                continue;
            }
            ++i;
            continue;
        }
        // The first byte of a token (the rest of a run of letters and digits is skipped below).
        const bool afterSeparator = i > 0 && (b[i - 1] == ':' || b[i - 1] == '.' || (flagsOf(b, i - 1) & kAlnum));
        if ((f & kIpv6) && !afterSeparator && mayBeginAddress(b, size, i) &&
            (((f & kHex) && tryMac(b, size, i, m)) || tryIpv6(b, size, i, m) || ((f & kDigit) && tryIpv4(b, size, i, m)))) {
            found.push_back(m);
            lastEnd = i = m.end;
            continue;
        }
        ++i;
        if (f & kAlnum)
            while (i < size && (kTable.flags[b[i]] & kAlnum)) ++i;
    }
    return found;
}

}  // namespace zep::redact
