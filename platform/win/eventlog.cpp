#include <memory>

#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

constexpr DWORD kStopCheckMs = 50;

// One backup, shared by the caller and the thread that makes it. Whoever comes second learns
// the outcome: the thread finishing first leaves its result; the caller giving up first leaves
// the thread to delete the file it then writes.
struct Backup {
    enum State { Running, Finished, Abandoned };
    std::string source;
    std::string path;
    uint32_t result = 0;
    std::atomic<int> state{Running};
};

uint32_t backUp(const Backup& b) {
    HANDLE log = OpenEventLogW(nullptr, wide(b.source).c_str());
    if (!log) return GetLastError();
    const uint32_t result = BackupEventLogW(log, wide(b.path).c_str()) ? 0 : GetLastError();
    CloseEventLog(log);
    return result;
}

DWORD WINAPI backupThread(void* parameter) {
    const std::unique_ptr<std::shared_ptr<Backup>> held(static_cast<std::shared_ptr<Backup>*>(parameter));
    Backup& b = **held;
    b.result = backUp(b);
    int expected = Backup::Running;
    if (!b.state.compare_exchange_strong(expected, Backup::Finished) && b.result == 0) DeleteFileW(wide(b.path).c_str());
    return 0;
}

class WinEventLogs final : public EventLogs {
public:
    uint32_t backup(const std::string& source, const std::string& path, const std::atomic<bool>& stop) override {
        auto b = std::make_shared<Backup>();
        b->source = source;
        b->path = path;
        auto* parameter = new std::shared_ptr<Backup>(b);
        HANDLE thread = CreateThread(nullptr, 0, backupThread, parameter, 0, nullptr);
        if (!thread) {
            delete parameter;
            return backUp(*b);
        }
        while (WaitForSingleObject(thread, kStopCheckMs) == WAIT_TIMEOUT) {
            int expected = Backup::Running;
            if (stop && b->state.compare_exchange_strong(expected, Backup::Abandoned)) {
                CloseHandle(thread);
                return ERROR_CANCELLED;
            }
        }
        CloseHandle(thread);
        return b->result;
    }
};

}  // namespace

EventLogs& eventLogs() {
    static WinEventLogs instance;
    return instance;
}

}  // namespace zep::win
