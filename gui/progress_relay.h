#pragma once
// Carries what the engine reports on the collecting thread over to the dialog's thread. The
// collecting thread copies the engine's state in and asks for one notification; the dialog's
// thread takes the latest state when the notification arrives and applies it to its controls.
// Neither thread waits for the other, so the dialog may wait for the collecting thread to end
// without a deadlock, and no control is touched from the collecting thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zepgui {

class ProgressRelay {
public:
    // Collecting thread. Each returns true when the dialog must be notified: the change is the
    // first since the dialog last took the state.
    bool publishProgress(int32_t tasksDone, const std::string& statusText);
    // archivedFiles only grows during a run; the entries not yet copied are copied.
    bool publishFiles(const std::vector<std::string>& archivedFiles);

    struct Update {
        bool progressReported = false;  // false until the engine first reports progress
        int32_t tasksDone = 0;
        std::string statusText;
        std::vector<std::string> newFiles;  // the files after the first `filesShown`
    };
    // Dialog thread: the latest state, with the files after those it already shows.
    Update take(size_t filesShown);

private:
    std::mutex lock_;
    bool progressReported_ = false;
    int32_t tasksDone_ = 0;
    std::string statusText_;
    std::vector<std::string> files_;
    bool notificationPending_ = false;

    bool askForNotification();
};

}  // namespace zepgui
