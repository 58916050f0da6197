#pragma once
// The conversion at the edge of the Windows platform: names are UTF-8 inside the engine and
// UTF-16 in the system's wide-character functions (wchar_t is 16 bits wide on Windows).
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/unicode.h"

namespace zep::win {

inline std::wstring wide(const std::string& text) {
    const std::u16string units = unicode::toUtf16(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string utf8(const wchar_t* text, size_t count) {
    return unicode::toUtf8(reinterpret_cast<const char16_t*>(text), count);
}

inline std::string utf8(const wchar_t* text) { return utf8(text, std::wcslen(text)); }
inline std::string utf8(const std::wstring& text) { return utf8(text.data(), text.size()); }

// Text in the ANSI code page (what the system's 8-bit functions give) as UTF-8.
std::string utf8FromAnsi(const char* text, size_t count);
inline std::string utf8FromAnsi(const char* text) { return utf8FromAnsi(text, std::strlen(text)); }

}  // namespace zep::win
