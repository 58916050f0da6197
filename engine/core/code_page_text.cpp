#include "engine/core/code_page_text.h"

#include "platform/platform.h"
#include "platform/unicode.h"

namespace zep {
namespace {

constexpr uint32_t kUtf8CodePage = 65001;

bool isXmlCharacter(uint32_t c) { return c < 0xD800 || (c >= 0xE000 && c < 0xFFFE) || (c >= 0x10000 && c <= 0x10FFFF); }

}  // namespace

std::string characterReference(uint32_t codePoint) {
    if (!isXmlCharacter(codePoint)) codePoint = unicode::kReplacement;
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int n = 0;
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

const std::string& CodePageText::bytesOf(uint32_t codePoint) {
    auto found = known_.find(codePoint);
    if (found != known_.end()) return found->second;
    std::string bytes;
    // A surrogate alone is no character; the code page has no bytes for it.
    if (codePoint >= 0xD800 && codePoint < 0xE000) bytes.clear();
    else if (!sys().unicodeToAnsi(codePoint, bytes)) bytes.clear();
    return known_.emplace(codePoint, std::move(bytes)).first->second;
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
        if (!wellFormed || (utf8_ && isXmlCharacter(codePoint))) {
            at += length;
            continue;
        }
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

std::string utf8FromCodePage(const std::string& text, CodePageText& check) {
    if (unicode::isAscii(text)) return text;
    std::u16string units;
    if (!sys().ansiToUtf16(text.data(), text.size(), units)) return text;
    std::string utf8 = unicode::toUtf8(units);
    std::string back;
    check.append(utf8, back, CodePageText::Unheld::QuestionMark);
    return back == text ? utf8 : text;
}

}  // namespace zep
