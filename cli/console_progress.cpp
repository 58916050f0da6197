/*
 * Draws a console status line while a run collects. The constructor hooks the engine's
 * task-started and progress callbacks and starts a refresher thread. The callbacks copy the
 * engine's texts into progress_ under lock_, and the refresher redraws from that copy once a
 * second, or at once when woken by a stop notice. The destructor unhooks the stop notice and joins
 * the thread before it blanks the line.
 */
#include "cli/console_progress.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "cli/interruption.h"
#include "platform/console.h"

namespace zepcli {

ConsoleProgress::ConsoleProgress(Cdiagcore& engine, int32_t totalTasks) : engine_(engine) {
    progress_.totalTasks = totalTasks;
    engine_.progressContext = this;
    engine_.progressChanged = onProgress;
    engine_.taskStartedContext = this;
    engine_.taskStarted = onTaskStarted;
    refresher_ = std::thread([this] { refreshEverySecond(); });
    setStopNotice(onStopRequested, this);
}

ConsoleProgress::~ConsoleProgress() {
    // Cleared first: setStopNotice and the notice's call share one lock, so after this returns no
    // stop can still be waking this object.
    setStopNotice(nullptr, nullptr);
    {
        std::lock_guard<zep::Mutex> hold(lock_);
        // ending_ is set under lock_ so the refresher cannot check it and then start a full wait
        // after the notify below.
        ending_ = true;
    }
    wake_.notify_all();
    refresher_.join();
    engine_.progressChanged = nullptr;
    engine_.taskStarted = nullptr;
    zep::console::writeText(stderr, line_.clear());
    std::fflush(stderr);
}

// Both callbacks run on the collecting thread, where the engine's texts may be read.
void ConsoleProgress::onTaskStarted(void* context) {
    auto* self = static_cast<ConsoleProgress*>(context);
    std::lock_guard<zep::Mutex> hold(self->lock_);
    const int32_t number = self->engine_.progress.tasksDone + 1;
    // Clamped so a count past the end is never shown: with totalTasks 10 and tasksDone 10, number
    // 11 is shown as 10.
    self->progress_.taskNumber =
        self->progress_.totalTasks > 0 ? std::min(number, self->progress_.totalTasks) : number;
    self->progress_.task = self->engine_.progress.currentTask;
    self->progress_.section = self->engine_.progress.statusText;
    self->taskStart_ = Clock::now();
    self->started_ = true;
    self->show();
}

void ConsoleProgress::onProgress(void* context) {
    auto* self = static_cast<ConsoleProgress*>(context);
    std::lock_guard<zep::Mutex> hold(self->lock_);
    self->progress_.section = self->engine_.progress.statusText;
}

void ConsoleProgress::onStopRequested(void* context) {
    static_cast<ConsoleProgress*>(context)->wake_.notify_all();
}

void ConsoleProgress::refreshEverySecond() {
    std::unique_lock<zep::Mutex> hold(lock_);
    while (!ending_) {
        // Ends early when the destructor or a stop notice notifies wake_; a spurious wake only
        // redraws the line.
        wake_.wait_for(hold, std::chrono::milliseconds(1000));
        if (!ending_ && started_) show();
    }
}

void ConsoleProgress::show() {
    progress_.seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - taskStart_).count();
    // Read on each redraw, so a stop appears on the next refresh even while a long command runs.
    progress_.stopping = engine_.progress.stopRequested;
    zep::console::writeText(stderr, line_.rewrite(describeProgress(progress_)));
    std::fflush(stderr);
}

}  // namespace zepcli
