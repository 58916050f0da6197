#pragma once
// Event-log backups.
#include <atomic>
#include <cstdint>
#include <string>

namespace zep {

// Writes a backup of the whole event log named source, on the local computer, into a new file
// at path: 0, or the platform's error code; kCancelled, at once, when stop is set meanwhile.
uint32_t backupEventLog(const std::string& source, const std::string& path, const std::atomic<bool>& stop);

}  // namespace zep
