#pragma once
// Text for the files that people read, which keep the encoding they declare: the ANSI code
// page. The engine holds its texts in UTF-8; a character the code page holds is written as the
// code page writes it, one it cannot hold as an XML character reference ("&#x42F;"), which
// every XML reader turns back into the exact character. Text that holds only such characters
// the code page has comes out byte for byte as the code page writes it.
//
// The C1 controls (U+0080 to U+009F) and the characters of the Private Use Area (U+E000 to
// U+F8FF) are written as references in every code page: the system gives them bytes (the
// undefined positions of 1252 and its kin, the single bytes 0x80, 0xA0, 0xFD to 0xFF of 932,
// the user-defined areas of 936, 949 and 950) that other systems' tables for the same code
// page (iconv's, Python's) refuse or read as other characters.
#include <cstddef>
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

    // Appends an element or attribute name, converted, to out: in the form of logName.
    void appendName(const std::string& name, std::string& out);

    // The name as the logs write it, in UTF-8. XML allows no character reference in a name, so
    // a character that the code page cannot hold, or that XML does not allow at its place in a
    // name, is written in the form XML tools give such characters, "_x" and its code in four
    // (past U+FFFF eight) upper-case hexadecimal digits and "_":
    //   "Данные" (code page 1252)  ->  "_x0414__x0430__x043D__x043D__x044B__x0435_"
    //   "a×b"                       ->  "a_x00D7_b"
    // A name the code page holds and XML allows comes back unchanged.
    std::string logName(const std::string& name);

    // The number of bytes the character takes as written: its bytes in the code page, or its
    // character reference.
    size_t writtenSize(uint32_t codePoint);

private:
    const std::string& bytesOf(uint32_t codePoint);
    bool holds(uint32_t codePoint);

    bool utf8_ = false;
    // The code page's bytes for each character met so far; empty when it cannot hold it.
    std::unordered_map<uint32_t, std::string> known_;
};

// "&#x42F;": upper-case hexadecimal, no leading zeros. A code point that XML cannot carry
// (a surrogate, U+FFFE, U+FFFF) is written as the replacement character U+FFFD.
std::string characterReference(uint32_t codePoint);

}  // namespace zep
