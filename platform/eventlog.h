#pragma once
// The event-log service: a log backed up into a file.
#include <atomic>
#include <cstdint>
#include <string>

namespace zep {

class EventLogs {
public:
    virtual ~EventLogs() = default;

    // OpenEventLogA on the local computer, BackupEventLogA of the whole log into a new file at
    // path, CloseEventLog: 0, or the system's error code. The system writes a large log for
    // long, in one call: once stop is set, this returns kCancelled within a moment, and a backup
    // still being written finishes on its own and then deletes its file.
    virtual uint32_t backup(const std::string& source, const std::string& path, const std::atomic<bool>& stop) = 0;
};

}  // namespace zep
