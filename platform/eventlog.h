#pragma once
// The event-log service: a log opened on the local computer and backed up into a file.
#include <string>

#include "handle.h"

namespace zep {

class EventLogs {
public:
    virtual ~EventLogs() = default;
    virtual bool close(RawHandle log) = 0;
    using Log = UniqueHandle<EventLogs, &EventLogs::close>;

    // OpenEventLogA on the local computer; an invalid handle leaves the code in System::lastError.
    virtual Log open(const std::string& source) = 0;
    // BackupEventLogA: the whole log into a new file; false leaves the code in System::lastError.
    virtual bool backup(RawHandle log, const std::string& path) = 0;
};

}  // namespace zep
