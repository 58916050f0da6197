#pragma once
#include <cstdint>
#include <string>

namespace zep {
// The encoding name that XML declarations use for a code page; empty when it has none.
std::string encodingNameForCodePage(uint32_t codePage);
}  // namespace zep
