#include "engine/core/log_text.h"

#include <string_view>

#include "engine/core/code_page_text.h"
#include "platform/unicode.h"

namespace zep {

namespace {
const char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kMaxEscapedInput = 65536;
// No character takes more than 3.5 times its UTF-8 bytes where the logs write it (a two-byte
// sequence as the seven bytes of "&#x7FF;"), so a text this short is never cut.
constexpr size_t kNeverCut = kMaxEscapedInput * 2 / 7;

// The length of the longest start of text that takes at most kMaxEscapedInput bytes as the logs
// write it, ending between two characters. A byte that starts no UTF-8 sequence is written as
// it is.
size_t writtenPrefix(std::string_view text) {
    if (text.size() <= kNeverCut) return text.size();
    CodePageText codePage;
    size_t written = 0, at = 0;
    while (at < text.size()) {
        size_t length = 1, size = 1;
        uint32_t codePoint;
        if (static_cast<unsigned char>(text[at]) >= 0x80 &&
            unicode::decodeUtf8(text.data(), text.size(), at, codePoint, length))
            size = codePage.writtenSize(codePoint);
        if (written + size > kMaxEscapedInput) break;
        written += size;
        at += length;
    }
    return at;
}

std::string escaped(std::string_view text) {
    text = text.substr(0, writtenPrefix(text));
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32) {
            out += c;
        } else {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 15];
        }
    }
    return out;
}

}  // namespace

std::string escapeControlChars(const char* text) {
    if (!text) return "NULL";
    return escaped(text);
}

std::string escapeControlCharsWithNul(const std::string& text) { return escaped(text); }

std::string escapeXmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string toHexString(const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace zep
