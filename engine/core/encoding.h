#pragma once
#include <cstdint>
#include <string>

namespace zep {
// The encoding name that XML declarations use for a code page; empty when it has none.
std::string encodingNameForCodePage(uint32_t codePage);
// The code page of an encoding name of the same table, compared without case (the first row
// wins), or of a name the table gave a code page before; 0 for a name it does not hold.
uint32_t codePageForEncodingName(const std::string& name);
}  // namespace zep
