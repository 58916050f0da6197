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
    standIns_.name(kind, name);
    const auto id = static_cast<uint32_t>(known_.size());
    known_.push_back({kind, name});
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
            if (begin < copied) continue;
            standIn = standIns_.name(k.kind, k.name);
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

bool Redactor::content(std::string_view bytes, std::string& out) {
    const bool bomLittle = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool bomBig = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (bomLittle || bomBig || looksLikeUtf16(bytes)) {
        const size_t start = (bomLittle || bomBig) ? 2 : 0;
        const size_t units = (bytes.size() - start) / 2;
        std::u16string wide(units, u'\0');
        for (size_t i = 0; i < units; ++i) {
            auto lo = static_cast<unsigned char>(bytes[start + i * 2 + (bomBig ? 1 : 0)]);
            auto hi = static_cast<unsigned char>(bytes[start + i * 2 + (bomBig ? 0 : 1)]);
            wide[i] = static_cast<char16_t>(lo | (hi << 8));
        }
        const std::u16string redacted = unicode::toUtf16(text(unicode::toUtf8(wide)));
        out.assign(bytes.data(), start);
        out.reserve(start + redacted.size() * 2 + 1);
        for (char16_t unit : redacted) {
            char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
            if (bomBig) out += hi, out += lo;
            else out += lo, out += hi;
        }
        if ((bytes.size() - start) % 2 != 0) out += bytes.back();
        return true;
    }
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) return false;
    out = text(bytes);
    return true;
}

}  // namespace zep::redact
