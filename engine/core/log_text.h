#pragma once
// Placing outside text and bytes into the result logs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zep {

// "NULL" for null; else at most 65536 bytes, each byte below 32 written as %XX.
std::string escapeControlChars(const char* text);

// The five XML entities for text written into an XML file by hand: & ' " < >.
std::string escapeXmlText(const std::string& text);

// Upper-case hexadecimal, two digits per byte.
std::string toHexString(const uint8_t* bytes, size_t count);

}  // namespace zep
