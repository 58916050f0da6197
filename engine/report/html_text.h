#pragma once
// Text for the report page: machine texts escaped so that they stay text, and the forms in
// which sizes and times are shown.
#include <cstdint>
#include <string>

namespace zep::report {

// Appends text to page with the five characters that HTML gives a meaning (& < > " ') as
// character references, so that the text is the same in element content and in a quoted
// attribute value. Bytes that are not valid UTF-8, and NUL, become U+FFFD.
void appendEscaped(std::string& page, const std::string& text);
std::string escaped(const std::string& text);

// "0 bytes", "512 bytes", "1.5 KB", "20.0 MB", "3.27 GB" (units of 1024).
std::string sizeText(uint64_t bytes);
// "0.25 s", "12 s", "3 min 05 s", "1 h 02 min".
std::string durationText(uint64_t milliseconds);

}  // namespace zep::report
