#include "engine/core/log_text.h"

namespace zep {

namespace {
const char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kMaxEscapedInput = 65536;
}  // namespace

std::string escapeControlChars(const char* text) {
    if (!text) return "NULL";
    std::string out;
    for (size_t i = 0; i < kMaxEscapedInput && text[i]; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 32) {
            out += static_cast<char>(byte);
        } else {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 15];
        }
    }
    return out;
}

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
