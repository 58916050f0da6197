/*
 * Converts UTF-8 text into the bytes of the system's ANSI code page and writes characters the code
 * page lacks as XML character references, as "?", or, inside names, as "_xHHHH_" escapes. The
 * code-page bytes of each non-ASCII code point are fetched once by bytesOf and cached in known_,
 * and holds, append and writtenSize all read through that cache. When the ANSI code page equals
 * kUtf8CodePage, utf8_ lets every XML character pass as its own UTF-8 bytes, so only ill-formed or
 * non-XML characters are converted. appendName runs names through logName before append.
 */
#include "engine/core/code_page_text.h"

#include "platform/platform.h"
#include "platform/unicode.h"

namespace zep {
namespace {

constexpr uint32_t kUtf8CodePage = 65001;

// Code points XML 1.0 can carry are everything below the surrogates, U+E000 to U+FFFD, and the
// supplementary planes; U+FFFE, U+FFFF and values past U+10FFFF fail.
bool isXmlCharacter(uint32_t c) { return c < 0xD800 || (c >= 0xE000 && c < 0xFFFE) || (c >= 0x10000 && c <= 0x10FFFF); }

bool writtenAsReference(uint32_t c) { return (c >= 0x80 && c < 0xA0) || (c >= 0xE000 && c < 0xF900); }

struct Range {
    uint32_t first, last;
};

// The characters XML 1.0 allows at the start of a name, and those it allows after it besides.
constexpr Range kNameStart[] = {
    {':', ':'},         {'A', 'Z'},         {'_', '_'},         {'a', 'z'},           {0xC0, 0xD6},
    {0xD8, 0xF6},       {0xF8, 0x2FF},      {0x370, 0x37D},     {0x37F, 0x1FFF},      {0x200C, 0x200D},
    {0x2070, 0x218F},   {0x2C00, 0x2FEF},   {0x3001, 0xD7FF},   {0xF900, 0xFDCF},     {0xFDF0, 0xFFFD},
    {0x10000, 0xEFFFF},
};
constexpr Range kNameOnly[] = {{'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

template <size_t N>
bool inRanges(uint32_t c, const Range (&ranges)[N]) {
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

// The first character must come from kNameStart, and later ones may also come from kNameOnly. So
// "a-" stays as it is, but "-a" becomes "_x002D_a".
bool allowedInName(uint32_t c, bool first) { return inRanges(c, kNameStart) || (!first && inRanges(c, kNameOnly)); }

bool isPlainAsciiName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || !allowedInName(c, i == 0)) return false;
    }
    return true;
}

std::string nameEscape(uint32_t codePoint) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Four digits up to U+FFFF and eight beyond, read from the top nibble down: 0xD7 gives
    // "_x00D7_" and 0x1F600 gives "_x0001F600_".
    const int digits = codePoint > 0xFFFF ? 8 : 4;
    std::string out = "_x";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(codePoint >> shift) & 15];
    return out + "_";
}

}  // namespace

std::string characterReference(uint32_t codePoint) {
    if (!isXmlCharacter(codePoint)) codePoint = unicode::kReplacement;
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int n = 0;
    // Digits come out lowest first and are emitted in reverse. For 0x42F the buffer fills with F,
    // 2, 4, giving "&#x42F;". The earlier replacement keeps any value within six digits.
    do {
        digits[n++] = kDigits[codePoint & 15];
        codePoint >>= 4;
    } while (codePoint);
    std::string out = "&#x";
    while (n > 0) out += digits[--n];
    out += ';';
    return out;
}

CodePageText::CodePageText() : utf8_(sys().ansiCodePage() == kUtf8CodePage) {}

// Failures, surrogates and the ranges of writtenAsReference are cached as empty strings, so the
// system is asked about each code point at most once.
const std::string& CodePageText::bytesOf(uint32_t codePoint) {
    auto found = known_.find(codePoint);
    if (found != known_.end()) return found->second;
    std::string bytes;
    // A surrogate alone is no character; the code page has no bytes for it.
    if ((codePoint >= 0xD800 && codePoint < 0xE000) || writtenAsReference(codePoint)) bytes.clear();
    else if (!sys().unicodeToAnsi(codePoint, bytes)) bytes.clear();
    return known_.emplace(codePoint, std::move(bytes)).first->second;
}

bool CodePageText::holds(uint32_t codePoint) {
    if (codePoint < 0x80) return true;
    return utf8_ ? isXmlCharacter(codePoint) : !bytesOf(codePoint).empty();
}

void CodePageText::append(const std::string& text, std::string& out, Unheld unheld) {
    const size_t size = text.size();
    size_t plainFrom = 0;
    for (size_t at = 0; at < size;) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        uint32_t codePoint;
        size_t length;
        const bool wellFormed = unicode::decodeUtf8(text.data(), size, at, codePoint, length);
        // Ill-formed bytes, and in UTF-8 mode any XML character, stay in the pending run and are
        // later copied verbatim.
        if (!wellFormed || (utf8_ && isXmlCharacter(codePoint))) {
            at += length;
            continue;
        }
        // Flush the pending run before the converted character. Tracing "aЯb" in code page 1252:
        // "a" is flushed, U+042F has no bytes and becomes "&#x42F;", and "b" goes out with the
        // final append.
        out.append(text, plainFrom, at - plainFrom);
        const std::string& bytes = bytesOf(codePoint);
        if (!bytes.empty())
            out += bytes;
        else if (unheld == Unheld::Reference)
            out += characterReference(codePoint);
        else
            out += '?';
        at += length;
        plainFrom = at;
    }
    out.append(text, plainFrom, std::string::npos);
}

std::string CodePageText::logName(const std::string& name) {
    if (isPlainAsciiName(name)) return name;
    std::string out;
    for (size_t at = 0; at < name.size();) {
        uint32_t codePoint;
        size_t length;
        const bool wellFormed = unicode::decodeUtf8(name.data(), name.size(), at, codePoint, length);
        // A character stays unescaped only when it is well formed, allowed at its place and held.
        // × (U+00D7) lies between the kNameStart ranges 0xC0–0xD6 and 0xD8–0xF6, so it is escaped
        // even where the code page has it.
        if (wellFormed && allowedInName(codePoint, at == 0) && holds(codePoint))
            out.append(name, at, length);
        else
            out += nameEscape(codePoint);
        at += length;
    }
    return out;
}

void CodePageText::appendName(const std::string& name, std::string& out) {
    // The output of logName holds only ASCII and characters that holds accepted, so append gives
    // them code-page bytes and never a reference.
    if (isPlainAsciiName(name))
        out += name;
    else
        append(logName(name), out);
}

size_t CodePageText::writtenSize(uint32_t codePoint) {
    if (codePoint < 0x80) return 1;
    if (utf8_ && isXmlCharacter(codePoint)) return codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    const std::string& bytes = bytesOf(codePoint);
    // An unheld character costs its reference, for example 7 bytes for "&#x42F;".
    return bytes.empty() ? characterReference(codePoint).size() : bytes.size();
}

}  // namespace zep
