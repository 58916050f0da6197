#pragma once
// An XML file's bytes as UTF-8 text, read in the encoding the file declares: a byte-order mark
// (UTF-8, UTF-16), else the encoding named in its declaration ("utf-8", or a Windows code page
// named as in the code-page table). A file that declares nothing is UTF-8 when its bytes are
// well-formed UTF-8 and text in the ANSI code page otherwise, as such files were always read.
#include <string>

namespace zep {

// False with the reason in errorText when the declared encoding is one the program cannot read
// or the bytes are not valid in it.
bool decodeXmlText(const std::string& bytes, std::string& utf8, std::string& errorText);


}  // namespace zep
