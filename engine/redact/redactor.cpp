#include "engine/redact/redactor.h"

#include <algorithm>
#include <cstring>

#include "engine/redact/name_forms.h"
#include "platform/unicode.h"

namespace zep::redact {

Redactor::Redactor(const Names& names, const CodePageBytes& codePage) {
    // Stand-ins are given in this order, so that the computer is "host-1" and its first user
    // "user-1" in every run.
    for (const auto& n : names.hosts) addName(NameKind::Host, n, codePage);
    for (const auto& n : names.domains) addName(NameKind::Domain, n, codePage);
    for (const auto& n : names.users) addName(NameKind::User, n, codePage);
    for (const auto& n : names.words) addName(NameKind::Word, n, codePage);
    matcher_.build();
}

void Redactor::addName(NameKind kind, const std::string& name, const CodePageBytes& codePage) {
    if (name.empty()) return;
    const auto id = static_cast<uint32_t>(known_.size());
    known_.push_back({name, standIns_.name(kind, name)});
    for (const std::string& form : nameForms(name, codePage)) matcher_.add(form, id);
}

std::string Redactor::text(std::string_view bytes) {
    const std::vector<WordMatcher::Match> words = matcher_.find(bytes);
    const std::vector<AddressMatch> addresses = findAddresses(bytes);
    if (words.empty() && addresses.empty()) return std::string(bytes);

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    size_t copied = 0;
    size_t w = 0, a = 0;
    while (w < words.size() || a < addresses.size()) {
        // The next match: the one that begins first, the longer where both begin at one byte.
        bool takeWord;
        if (w == words.size()) takeWord = false;
        else if (a == addresses.size()) takeWord = true;
        else if (words[w].begin != addresses[a].begin) takeWord = words[w].begin < addresses[a].begin;
        else takeWord = words[w].end >= addresses[a].end;
        size_t begin, end;
        std::string standIn;
        if (takeWord) {
            begin = words[w].begin;
            end = words[w].end;
            const Known& k = known_[words[w].id];
            ++w;
            // A match that starts inside text already replaced is dropped. With an e-mail at 5-25
            // and a word at 10-14, the e-mail begins first and the word is skipped.
            if (begin < copied) continue;
            standIn = k.standIn;
        } else {
            begin = addresses[a].begin;
            end = addresses[a].end;
            AddressKind kind = addresses[a].kind;
            ++a;
            if (begin < copied) continue;
            standIn = standIns_.address(kind, bytes.substr(begin, end - begin));
        }
        out.append(bytes.data() + copied, begin - copied);
        out += standIn;
        copied = end;
    }
    out.append(bytes.data() + copied, bytes.size() - copied);
    return out;
}

bool looksLikeUtf16(std::string_view bytes) {
    // Reads at most 4096 bytes, rounded down to whole units. "ab" in UTF-16LE (61 00 62 00) gives
    // zeroHigh 2 and zeroLow 0, so 4 >= 2 and 0 < 2 are both true.
    const size_t sample = std::min<size_t>(bytes.size(), 4096) & ~size_t{1};
    if (sample < 2) return false;
    size_t zeroHigh = 0, zeroLow = 0;
    for (size_t i = 0; i < sample; i += 2) {
        zeroLow += bytes[i] == 0;
        zeroHigh += bytes[i + 1] == 0;
    }
    const size_t characters = sample / 2;
    return zeroHigh * 2 >= characters && zeroLow * 8 < characters;
}

Redactor::Encoding Redactor::detect(std::string_view start, size_t& markLength) {
    markLength = 0;
    if (start.size() >= 2 && start[0] == '\xFF' && start[1] == '\xFE') {
        markLength = 2;
        return Encoding::Utf16Little;
    }
    if (start.size() >= 2 && start[0] == '\xFE' && start[1] == '\xFF') {
        markLength = 2;
        return Encoding::Utf16Big;
    }
    if (start.size() >= 3 && start.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        markLength = 3;  // a name right after the mark begins a word
        return Encoding::Bytes;
    }
    // Without a mark only little-endian UTF-16 is recognised; big-endian text then fails on its
    // NUL bytes.
    if (looksLikeUtf16(start)) return Encoding::Utf16Little;
    if (std::memchr(start.data(), 0, start.size()) != nullptr) return Encoding::NotText;
    return Encoding::Bytes;
}

std::string Redactor::piece(std::string_view bytes, Encoding encoding) {
    if (encoding == Encoding::Bytes || encoding == Encoding::NotText) return text(bytes);
    const bool big = encoding == Encoding::Utf16Big;
    // An odd last byte is left out of the units and appended unchanged at the end.
    const size_t units = bytes.size() / 2;
    std::u16string wide(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
        auto first = static_cast<unsigned char>(bytes[i * 2]);
        auto second = static_cast<unsigned char>(bytes[i * 2 + 1]);
        wide[i] = static_cast<char16_t>(big ? (first << 8) | second : first | (second << 8));
    }
    const std::string utf8 = unicode::toUtf8(wide);
    const std::string redacted = text(utf8);
    // Text with nothing to replace keeps its exact original bytes rather than the round trip's.
    if (redacted == utf8) return std::string(bytes);
    const std::u16string back = unicode::toUtf16(redacted);
    std::string out;
    out.reserve(back.size() * 2 + 1);
    for (char16_t unit : back) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        if (big) out += high, out += low;
        else out += low, out += high;
    }
    if (bytes.size() % 2 != 0) out += bytes.back();
    return out;
}

bool Redactor::content(std::string_view bytes, std::string& out) {
    size_t mark = 0;
    const Encoding encoding = detect(bytes.substr(0, 4096), mark);
    if (encoding == Encoding::NotText) return false;
    // detect saw only 4096 bytes; a NUL further on still marks the file as no text.
    if (encoding == Encoding::Bytes && std::memchr(bytes.data(), 0, bytes.size()) != nullptr) return false;
    out.assign(bytes.data(), mark);
    out += piece(bytes.substr(mark), encoding);
    return true;
}

}  // namespace zep::redact
