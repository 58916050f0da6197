#include <filesystem>
#include <fstream>

#include "platform/sim/areas.h"

namespace zep::sim {

// As on Windows, a source without a log of its own opens the Application log; a system
// without logs (the Windows 95 family) has no event-log service. A backup given up on a stop
// leaves no file, as the real one deletes what it wrote.
uint32_t SimEventLogs::backup(const std::string& source, const std::string& path, const std::atomic<bool>& stop) {
    const auto held = s_.core.hold();
    if (s_.core.failing("OpenEventLogA")) return s_.core.lastError();
    std::string name = upper(source);
    if (s_.eventLogs.count(name) == 0) name = "APPLICATION";
    if (s_.eventLogs.count(name) == 0) return s_.eventLogs.empty() ? err::kCallNotImplemented : err::kFileNotFound;
    if (s_.core.failing("BackupEventLogA")) return s_.core.lastError();
    const std::filesystem::path host = s_.hostPath(path);
    std::error_code ec;
    if (std::filesystem::exists(host, ec)) return err::kAlreadyExists;
    if (s_.duringEventLogBackup) s_.duringEventLogBackup();
    if (stop) return err::kCancelled;
    std::ofstream out(host, std::ios::binary);
    out << s_.eventLogs[name];
    if (!out.flush()) return err::kPathNotFound;
    return err::kSuccess;
}

}  // namespace zep::sim
