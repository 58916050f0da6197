#pragma once
// The files a run writes for itself (result logs, the report page, the manifest) are created
// through one door, so that one rule decides how a file of the run comes to be.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace zep {

// The file at path, created new and empty for writing (others may read it), never through a
// link or another name of a file that stood at the name (createNewFile); invalid with the
// platform's last error when it cannot be.
File createOutputFile(const std::string& path);

// Writes text as the whole content of the file at path. Returns 0, or the platform's error
// code when the file cannot be created or not every byte can be written.
[[nodiscard]] uint32_t saveTextFile(const std::string& path, const std::string& text);

}  // namespace zep
