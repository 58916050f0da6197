#pragma once
// The numbers of the configuration: "maxsize" in megabytes (on the root and on "CollectFiles")
// and "age" in days. Read in wide arithmetic, so that no value wraps round to another.
#include <cstdint>
#include <string>

class TiXmlElement;

namespace zep {

constexpr int64_t kLargestConfigNumber = 2147483647;
constexpr uint64_t kBytesPerMegabyte = 1048576;

// Blanks, an optional sign and the leading digits; a text without digits gives 0. A value
// beyond the range of 64 bits stays beyond kLargestConfigNumber rather than wrapping.
int64_t readConfigNumber(const char* text);

// Why the element's attribute is refused: a negative value or one above kLargestConfigNumber,
// for example "\"maxsize\" must lie between 0 and 2147483647 megabytes, not \"-1\"". Empty
// when the attribute is absent or its value is accepted.
std::string configNumberError(const TiXmlElement& element, const char* attribute);

}  // namespace zep
