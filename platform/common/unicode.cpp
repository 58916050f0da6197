/*
 * Converts between UTF-8 and UTF-16 and decodes single UTF-8 sequences: toUtf16 goes through
 * decodeUtf8, and toUtf8 goes through appendUtf8. An unpaired surrogate in UTF-16 becomes a
 * three-byte sequence, which toUtf16 turns back into the same unit.
 */
#include "platform/unicode.h"

namespace zep::unicode {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

// Writes one to four bytes depending on the range of c; for example, U+00E9 gives 0xC3 0xA9.
// Callers here pass at most 0x10FFFF.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Overlong forms and code points past U+10FFFF are refused; surrogates are accepted (see the
// header), except a high one directly followed by a low one, which would have been one
// four-byte sequence.
bool decodeUtf8(const char* text, size_t size, size_t at, uint32_t& codePoint, size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    codePoint = lead;
    if (lead < 0x80) return true;
    size_t count;
    uint32_t lowest;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, lowest = 0x10000;
    } else {
        return false;
    }
    codePoint = lead;
    // Every failure leaves length at 1 and codePoint at the lead byte, so a caller can step past
    // exactly one byte.
    if (at + count > size) return false;
    // 0x7F >> count keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    uint32_t c = lead & (0x7F >> count);
    for (size_t i = 1; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte)) return false;
        c = (c << 6) | (byte & 0x3F);
    }
    // c < lowest refuses overlong forms; for example, 0xC0 0x80 decodes to 0, which is below 0x80.
    if (c < lowest || c > 0x10FFFF) return false;
    codePoint = c;
    // Only a three-byte high surrogate gets here, so the next sequence starts at at + 3 and needs
    // three more bytes, up to at + 6.
    if (isHighSurrogate(codePoint) && at + 6 <= size) {
        uint32_t next;
        size_t nextLength;
        if (decodeUtf8(text, size, at + 3, next, nextLength) && isLowSurrogate(next)) {
            codePoint = lead;
            return false;
        }
    }
    length = count;
    return true;
}

std::string toUtf8(const char16_t* text, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(text[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        appendUtf8(out, c);
    }
    return out;
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char16_t>(byte);
            ++at;
            continue;
        }
        uint32_t c;
        size_t length;
        // A byte that does not decode comes out as one unit equal to that byte, because decodeUtf8
        // leaves codePoint at the lead and length at 1, so the loop always moves forward.
        decodeUtf8(text.data(), text.size(), at, c, length);
        if (c >= 0x10000) {
            // Splits the code point into a surrogate pair, undoing the sum in toUtf8: 0x1F600
            // gives D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        at += length;
    }
    return out;
}

bool isAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace zep::unicode
