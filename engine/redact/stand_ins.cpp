#include "engine/redact/stand_ins.h"

#include <cstdio>

#include "platform/name_rules.h"

namespace zep::redact {

namespace {

// Indexed by NameKind's value, so the order must stay Host, User, Domain, Word.
constexpr const char* kNamePrefix[] = {"host-", "user-", "domain-", "word-"};
constexpr const char kKeyHeading[] =
    "Zepscope redaction key: each stand-in in the archive beside what it replaces. Keep this file; it is not "
    "part of the archive.\r\n";

// Keeps the low 16 bits and writes them as lower-case hex without leading zeros, one IPv6 group:
// 26 becomes "1a".
std::string hexGroup(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", value & 0xFFFF);
    return text;
}

}  // namespace

// Worked numbers: n 0 gives "192.0.2", n 3 gives "198.18.0", n 259 gives "198.19.0" and n 515
// gives "100.64.0".
std::string ipv4NetworkStandIn(unsigned n) {
    static const char* const documentation[] = {"192.0.2", "198.51.100", "203.0.113"};
    if (n < 3) return documentation[n];
    n -= 3;
    if (n < 512) return "198." + std::to_string(18 + n / 256) + "." + std::to_string(n % 256);
    n -= 512;
    return "100." + std::to_string(64 + (n / 256) % 64) + "." + std::to_string(n % 256);
}

std::string StandIns::name(NameKind kind, std::string_view original) {
    std::lock_guard<std::mutex> guard(lock_);
    return nameLocked(kind, original);
}

// The helpers call this one rather than name, since lock_ is a plain mutex they already hold. The
// key leaves out the kind, so the first kind met picks the prefix: "jsmith" first met as a user
// stays "user-1" when met later as a host.
std::string StandIns::nameLocked(NameKind kind, std::string_view original) {
    // One name has one stand-in whatever kind it is met as: the user "jsmith" and the local part
    // of "jsmith@corp.local" are one.
    std::string key = "n:" + names::caseKey(std::string(original));
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second;
    unsigned& counter = counters_[static_cast<int>(kind)];
    std::string standIn = kNamePrefix[static_cast<int>(kind)] + std::to_string(++counter);
    record(key, standIn, original);
    return standIn;
}

void StandIns::record(const std::string& key, const std::string& standIn, std::string_view original) {
    byKey_.emplace(key, standIn);
    entries_.push_back({standIn, std::string(original)});
}

// An original that does not parse, or a kind outside the four, comes back unchanged.
std::string StandIns::address(AddressKind kind, std::string_view original) {
    std::lock_guard<std::mutex> guard(lock_);
    switch (kind) {
    case AddressKind::Ipv4: return ipv4Locked(original);
    case AddressKind::Ipv6: return ipv6Locked(original);
    case AddressKind::Mac: return macLocked(original);
    case AddressKind::Email: return emailLocked(original);
    }
    return std::string(original);
}

std::string StandIns::ipv4Locked(std::string_view original) {
    std::array<uint8_t, 4> a{};
    if (!parseIpv4(original, a)) return std::string(original);
    std::string key = "4:" + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                      std::to_string(a[3]);
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second;
    uint32_t network = (uint32_t{a[0]} << 16) | (uint32_t{a[1]} << 8) | a[2];
    auto net = ipv4Networks_.emplace(network, static_cast<unsigned>(ipv4Networks_.size())).first;
    // The host part stays: it tells nothing of the network, and a gateway ".1" stays one.
    std::string standIn = ipv4NetworkStandIn(net->second) + "." + std::to_string(a[3]);
    record(key, standIn, original);
    return standIn;
}

std::string StandIns::ipv6Locked(std::string_view original) {
    std::array<uint8_t, 16> a{};
    if (!parseIpv6(original, a)) return std::string(original);
    std::string key = "6:" + std::string(reinterpret_cast<const char*>(a.data()), a.size());
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second;
    std::string standIn;
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) {
        // Link-local: its interface part is often made from the MAC address.
        standIn = "fe80::" + hexGroup(++linkLocalHosts_);
    } else {
        std::array<uint8_t, 8> prefix{};
        std::copy(a.begin(), a.begin() + 8, prefix.begin());
        // Networks number from 1, and hosts number from 1 within each network: the first address
        // of the second /64 met becomes 2001:db8:2::1.
        unsigned network = ipv6Networks_.emplace(prefix, static_cast<unsigned>(ipv6Networks_.size()) + 1).first->second;
        unsigned host = ++ipv6Hosts_[prefix];
        standIn = "2001:db8:" + hexGroup(network) + "::" + hexGroup(host);
    }
    record(key, standIn, original);
    return standIn;
}

std::string StandIns::macLocked(std::string_view original) {
    // Dropping separators and folding A to F makes "00-1A-2B-3C-4D-5E" and "00:1a:2b:3c:4d:5e" one
    // key.
    std::string key = "m:";
    bool upper = false;
    for (char c : original) {
        if (c == '-' || c == ':') continue;
        upper = upper || (c >= 'A' && c <= 'F');
        key += static_cast<char>(c >= 'A' && c <= 'F' ? c | 0x20 : c);
    }
    char separator = original.size() > 2 ? original[2] : '-';
    auto it = byKey_.find(key);
    std::string standIn;
    if (it != byKey_.end()) {
        standIn = it->second;
    } else {
        // The locally administered bit set, the group bit clear: an address no maker gave out.
        unsigned n = ++macs_;
        char text[32];
        // The counter fills the last three bytes: the 300th address is "02-00-00-00-01-2c".
        std::snprintf(text, sizeof text, "02-00-00-%02x-%02x-%02x", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
        standIn = text;
        record(key, standIn, original);
    }
    // Written as the original writes it: its separator, its case.
    for (char& c : standIn) {
        if (c == '-') c = separator;
        else if (upper && c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return standIn;
}

std::string StandIns::emailLocked(std::string_view original) {
    size_t at = original.rfind('@');
    if (at == std::string_view::npos) return std::string(original);
    std::string key = "e:" + names::caseKey(std::string(original));
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second;
    std::string standIn = nameLocked(NameKind::User, original.substr(0, at)) + "@" +
                          nameLocked(NameKind::Domain, original.substr(at + 1)) + ".example";
    record(key, standIn, original);
    return standIn;
}

std::vector<StandIns::Entry> StandIns::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

std::string StandIns::keyText() const {
    std::string text = "\xEF\xBB\xBF";
    text += kKeyHeading;
    for (const Entry& e : entries()) text += e.standIn + "\t" + e.original + "\r\n";
    return text;
}

}  // namespace zep::redact
