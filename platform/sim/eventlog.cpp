#include <filesystem>
#include <fstream>

#include "platform/sim/areas.h"

namespace zep::sim {

bool SimEventLogs::close(RawHandle log) {
    const auto held = s_.core.hold();
    return open_.erase(log) == 1;
}

// As on Windows, a source without a log of its own opens the Application log; a system
// without logs (the Windows 95 family) has no event-log service.
EventLogs::Log SimEventLogs::open(const std::string& source) {
    const auto held = s_.core.hold();
    if (s_.core.failing("OpenEventLogA")) return {};
    std::string name = upper(source);
    if (s_.eventLogs.count(name) == 0) name = "APPLICATION";
    if (s_.eventLogs.count(name) == 0) {
        s_.core.setLastError(s_.eventLogs.empty() ? err::kCallNotImplemented : err::kFileNotFound);
        return {};
    }
    const RawHandle h = next_++;
    open_[h] = name;
    return Log(this, h);
}

bool SimEventLogs::backup(RawHandle log, const std::string& path) {
    const auto held = s_.core.hold();
    auto it = open_.find(log);
    if (it == open_.end()) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (s_.core.failing("BackupEventLogA")) return false;
    const std::filesystem::path host = s_.hostPath(path);
    std::error_code ec;
    if (std::filesystem::exists(host, ec)) {
        s_.core.setLastError(err::kAlreadyExists);
        return false;
    }
    std::ofstream out(host, std::ios::binary);
    out << s_.eventLogs[it->second];
    if (!out.flush()) {
        s_.core.setLastError(err::kPathNotFound);
        return false;
    }
    return true;
}

}  // namespace zep::sim
