/*
 * Implements the handoff between the two threads. Each publish call updates the shared state under
 * lock_ and reports whether the dialog must be notified. take clears the pending flag and copies
 * the state out under the same lock.
 */
#include "gui/progress_relay.h"

namespace zepgui {

bool ProgressRelay::askForNotification() {
    // Called only with lock_ held; it returns true once for each take, so a burst of changes leads
    // to a single notification.
    if (notificationPending_) return false;
    notificationPending_ = true;
    return true;
}

bool ProgressRelay::publishProgress(int32_t tasksDone, const std::string& statusText) {
    std::lock_guard<std::mutex> guard(lock_);
    progressReported_ = true;
    tasksDone_ = tasksDone;
    statusText_ = statusText;
    return askForNotification();
}

bool ProgressRelay::publishFiles(const std::vector<std::string>& archivedFiles) {
    std::lock_guard<std::mutex> guard(lock_);
    // A list no longer than the copied files adds nothing and asks for no notification.
    if (archivedFiles.size() <= files_.size()) return false;
    files_.insert(files_.end(), archivedFiles.begin() + files_.size(), archivedFiles.end());
    return askForNotification();
}

ProgressRelay::Update ProgressRelay::take(size_t filesShown) {
    std::lock_guard<std::mutex> guard(lock_);
    notificationPending_ = false;
    Update update;
    update.progressReported = progressReported_;
    update.tasksDone = tasksDone_;
    update.statusText = statusText_;
    // If filesShown is equal to or larger than the stored count, newFiles stays empty.
    if (filesShown < files_.size()) update.newFiles.assign(files_.begin() + filesShown, files_.end());
    return update;
}

}  // namespace zepgui
