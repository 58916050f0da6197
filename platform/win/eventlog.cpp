#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

HANDLE handleOf(RawHandle log) { return reinterpret_cast<HANDLE>(log); }

class WinEventLogs final : public EventLogs {
public:
    bool close(RawHandle log) override { return CloseEventLog(handleOf(log)) != FALSE; }

    Log open(const std::string& source) override {
        HANDLE h = OpenEventLogW(nullptr, wide(source).c_str());
        if (!h) return {};
        return Log(this, reinterpret_cast<RawHandle>(h));
    }

    bool backup(RawHandle log, const std::string& path) override {
        return BackupEventLogW(handleOf(log), wide(path).c_str()) != FALSE;
    }
};

}  // namespace

EventLogs& eventLogs() {
    static WinEventLogs instance;
    return instance;
}

}  // namespace zep::win
