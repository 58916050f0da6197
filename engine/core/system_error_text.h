#pragma once
// A system error code as the logs show it with the system's own words for it.
#include <cstdint>
#include <string>

namespace zep {

// "error 32: The process cannot access the file because it is being used by another process."
// (the system's text without its line end; "error 32" alone when the system has no text).
std::string systemErrorText(uint32_t code);

}  // namespace zep
