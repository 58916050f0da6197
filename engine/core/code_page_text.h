#pragma once
// Text for the files that people read, which keep the encoding they declare: the ANSI code
// page. The engine holds its texts in UTF-8; a character the code page holds is written as the
// code page writes it, one it cannot hold as an XML character reference ("&#x42F;"), which
// every XML reader turns back into the exact character. Text that holds only such characters
// the code page has comes out byte for byte as the code page writes it.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace zep {

class CodePageText {
public:
    // Where a character reference means nothing (comments, CDATA sections) an unheld character
    // is written as "?", as the system's own conversion writes it.
    enum class Unheld { Reference, QuestionMark };

    // The platform's ANSI code page.
    CodePageText();

    // Appends text, converted, to out. Bytes that begin no well-formed UTF-8 sequence are
    // copied unchanged.
    void append(const std::string& text, std::string& out, Unheld unheld = Unheld::Reference);

private:
    const std::string& bytesOf(uint32_t codePoint);

    bool utf8_ = false;
    // The code page's bytes for each character met so far; empty when it cannot hold it.
    std::unordered_map<uint32_t, std::string> known_;
};

// Text in the ANSI code page (what commands print) as UTF-8, for a log that prints it back as the
// same bytes: where the conversion would not give back every byte (a broken double-byte
// sequence), the text stays as it came.
std::string utf8FromCodePage(const std::string& text, CodePageText& check);

// "&#x42F;": upper-case hexadecimal, no leading zeros. A code point that XML cannot carry
// (a surrogate, U+FFFE, U+FFFF) is written as the replacement character U+FFFD.
std::string characterReference(uint32_t codePoint);

}  // namespace zep
