#pragma once
// Placing outside text and bytes into the result logs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zep {

// "NULL" for null; else the text up to its NUL, each byte below 32 written as %XX. At most as
// much of it as takes 65536 bytes where the logs write it, in the ANSI code page (a character
// the code page lacks counting as its character reference), cut between two characters.
std::string escapeControlChars(const char* text);

// The same for a text that holds NUL bytes as characters of its own (a line a command printed):
// a NUL is written as %00 like the other control bytes, and the text goes on after it.
std::string escapeControlCharsWithNul(const std::string& text);

// The five XML entities for text written into an XML file by hand: & ' " < >.
std::string escapeXmlText(const std::string& text);

// Upper-case hexadecimal, two digits per byte.
std::string toHexString(const uint8_t* bytes, size_t count);

}  // namespace zep
