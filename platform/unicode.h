#pragma once
// Names cross the platform's edge as UTF-16 on Windows and as UTF-8 inside the engine. The
// conversion is exact both ways for every name the system can hold: an unpaired surrogate,
// which Windows file and registry names may contain, is carried as its own three-byte
// sequence (as "WTF-8" does) and comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zep::unicode {

constexpr uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, uint32_t codePoint);

// The code point that starts at text[at], and the length of its sequence in `length`. A byte
// that starts no well-formed sequence gives false with length 1.
bool decodeUtf8(const char* text, size_t size, size_t at, uint32_t& codePoint, size_t& length);

std::string toUtf8(const char16_t* text, size_t count);
inline std::string toUtf8(const std::u16string& text) { return toUtf8(text.data(), text.size()); }

// Bytes that start no well-formed sequence are taken as the characters of the same value
// (Latin-1), so that no text is refused.
std::u16string toUtf16(const std::string& text);

// True when every byte is below 0x80.
bool isAscii(const std::string& text);

}  // namespace zep::unicode
