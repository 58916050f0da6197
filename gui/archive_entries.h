#pragma once
// The number of entries a logs archive holds, read from the zip end records at its end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zepgui {

// Enough of an archive's end to hold its end record with the longest comment, the ZIP64 locator
// and the ZIP64 end record before them.
constexpr size_t kZipTailSize = 22 + 65535 + 20 + 56;

// tail: the last bytes of an archive of fileSize bytes (all of it when it is shorter). The
// entry count of its end record, or of its ZIP64 end record when the short one points there;
// nothing when the tail holds no end record that ends the file.
std::optional<uint64_t> zipEntryCount(const std::string& tail, uint64_t fileSize);

}  // namespace zepgui
