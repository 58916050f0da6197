#pragma once
// printf-style formatting of the numbers that the collectors write into the result log.
#include <cstdio>
#include <string>

namespace zep {

template <class... Args>
std::string formatField(const char* pattern, Args... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

}  // namespace zep
