#pragma once
#include <cstdint>
#include <string>

namespace zep {
// The engine's message text of that number (101 to 128), or null when there is none.
const char* loadMessage(int number);

// The same as a string; empty when there is none.
std::string messageText(int number);

// Text 117, " (error code: %1)", with the code in decimal.
std::string errorCodeText(uint32_t code);
}  // namespace zep
