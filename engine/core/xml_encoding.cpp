/*
 * Turns an XML file's raw bytes into UTF-8 text, trying the decodings in a fixed order. A leading
 * UTF-8 byte-order mark comes first, then UTF-16, recognised by a mark or by "<?" written as
 * 16-bit units. Next comes the encoding named in the declaration. Failing that, the bytes are kept
 * as they are when they are well-formed UTF-8, and are read in the system's ANSI code page
 * otherwise. The helpers check UTF-8, join UTF-16 units, find the declared name and convert
 * through the platform. Each failure puts a reason in errorText, with a line number where the bad
 * byte is known.
 */
#include "engine/core/xml_encoding.h"

#include <cctype>
#include <cstdint>

#include "engine/core/encoding.h"
#include "platform/platform.h"
#include "platform/unicode.h"

namespace zep {
namespace {

constexpr uint32_t kUtf8 = 65001, kUtf16 = 1200, kUtf16BigEndian = 1201;

bool startsWith(const std::string& bytes, const char* prefix, size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, prefix, length) == 0;
}

// Bytes below 0x80 skip the decoder. On false, badAt is the offset of the first sequence that
// fails to decode or decodes to a surrogate; on true it is left untouched.
bool wellFormedUtf8(const std::string& text, size_t& badAt) {
    for (size_t at = 0; at < text.size();) {
        uint32_t c;
        size_t length;
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        // Surrogates are names' business, not a file's: a file holding one is not UTF-8.
        if (!unicode::decodeUtf8(text.data(), text.size(), at, c, length) || (c >= 0xD800 && c < 0xE000)) {
            badAt = at;
            return false;
        }
        at += length;
    }
    return true;
}

// Pairs the bytes from `from` onward into 16-bit units in the given byte order: bytes 3C 00 give
// unit 003C little-endian and 3C00 big-endian.
std::string utf16Text(const std::string& bytes, size_t from, bool bigEndian) {
    std::u16string units((bytes.size() - from) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<uint8_t>(bytes[from + 2 * i]), second = static_cast<uint8_t>(bytes[from + 2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return unicode::toUtf8(units);
}

// The value of the declaration's encoding pseudo-attribute; empty when there is none.
std::string declaredEncoding(const std::string& bytes) {
    // Looks only when the bytes begin with "<?xml", and searches only the text before "?>", or all
    // of it when there is none. `<?xml encoding = 'x'?>` gives "x": spaces around '=' and either
    // quote are accepted, and a missing closing quote gives empty.
    if (bytes.compare(0, 5, "<?xml") != 0) return {};
    const size_t end = bytes.find("?>");
    const std::string declaration = bytes.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string::npos) return {};
    at += 8;
    while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return {};
    ++at;
    while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string::npos) return {};
    return declaration.substr(at + 1, close - at - 1);
}

size_t lineOf(const std::string& bytes, size_t at) {
    size_t line = 1;
    for (size_t i = 0; i < at && i < bytes.size(); ++i)
        if (bytes[i] == '\n') ++line;
    return line;
}

// utf8 is written only when the platform's conversion succeeds.
bool fromCodePage(uint32_t codePage, const std::string& bytes, std::string& utf8) {
    std::u16string units;
    if (!sys().codePageToUtf16(codePage, bytes.data(), bytes.size(), units)) return false;
    utf8 = unicode::toUtf8(units);
    return true;
}

}  // namespace

bool decodeXmlText(const std::string& bytes, std::string& utf8, std::string& errorText) {
    if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
        size_t badAt = 0;
        // The check runs over all the bytes, the mark included; only after it passes are the three
        // mark bytes dropped.
        if (!wellFormedUtf8(bytes, badAt)) {
            errorText = "The file is not valid UTF-8 (line " + std::to_string(lineOf(bytes, badAt)) + ").";
            return false;
        }
        utf8 = bytes.substr(3);
        return true;
    }
    // A byte-order mark, or a declaration in UTF-16 without one ("<?" as two 16-bit units).
    if (startsWith(bytes, "\xFF\xFE", 2) || startsWith(bytes, "<\0?\0", 4)) {
        // With a mark, the two mark bytes are skipped; without one, decoding starts at 0 so the
        // leading '<' is kept.
        utf8 = utf16Text(bytes, startsWith(bytes, "\xFF\xFE", 2) ? 2 : 0, false);
        return true;
    }
    if (startsWith(bytes, "\xFE\xFF", 2) || startsWith(bytes, "\0<\0?", 4)) {
        utf8 = utf16Text(bytes, startsWith(bytes, "\xFE\xFF", 2) ? 2 : 0, true);
        return true;
    }

    const std::string name = declaredEncoding(bytes);
    size_t badAt = 0;
    if (name.empty()) {
        // With no declared name, any byte that breaks UTF-8 sends the whole file through the ANSI
        // code page instead.
        if (wellFormedUtf8(bytes, badAt)) {
            utf8 = bytes;
            return true;
        }
        if (fromCodePage(sys().ansiCodePage(), bytes, utf8)) return true;
        errorText = "The file is neither UTF-8 nor text in the system's code page.";
        return false;
    }
    const uint32_t codePage = codePageForEncodingName(name);
    if (codePage == kUtf8) {
        if (wellFormedUtf8(bytes, badAt)) {
            utf8 = bytes;
            return true;
        }
        errorText = "The file declares the encoding \"" + name + "\" but is not valid UTF-8 (line " +
                    std::to_string(lineOf(bytes, badAt)) + ").";
        return false;
    }
    // A UTF-16 file with a mark, or one starting with "<?" in 16-bit units, has already returned,
    // so bytes that declare UTF-16 and still reach here cannot be read as it.
    if (codePage == kUtf16 || codePage == kUtf16BigEndian) {
        errorText = "The file declares the encoding \"" + name +
                    "\" but is not UTF-16 text: save it as UTF-16 with a byte-order mark, or declare its encoding.";
        return false;
    }
    if (codePage == 0 || !fromCodePage(codePage, bytes, utf8)) {
        // Whether the name is unknown, the system lacks the code page, or a byte has no character
        // in it: the file cannot be read as it says.
        if (codePage != 0 && fromCodePage(codePage, std::string(), utf8)) {
            errorText = "The file is not valid text in its declared encoding \"" + name + "\".";
            return false;
        }
        errorText = "The file declares the encoding \"" + name + "\", which this program cannot read.";
        return false;
    }
    // utf8 holds the code page's conversion from the call in the condition above.
    return true;
}

}  // namespace zep
