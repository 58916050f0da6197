#pragma once
// The status line on standard error while a run collects, for a console user: the engine's
// callbacks report each task as it starts, and a thread of its own refreshes the seconds once a
// second while a task (a long command) runs.
#include <chrono>
#include <cstdint>
#include <thread>

#include "cli/status_line.h"
#include "engine/zep.h"
#include "platform/sync.h"

namespace zepcli {

class ConsoleProgress {
public:
    // Installs the engine's progress callbacks; totalTasks 0 when unknown.
    ConsoleProgress(Cdiagcore& engine, int32_t totalTasks);
    // Stops the refresh, blanks the line and takes the callbacks back.
    ~ConsoleProgress();
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    static void onTaskStarted(void* context);
    static void onProgress(void* context);
    // From the console's event thread: shows the stop at once.
    static void onStopRequested(void* context);
    void refreshEverySecond();
    // With lock_ held.
    void show();

    Cdiagcore& engine_;
    zep::Mutex lock_;
    zep::ConditionVariable wake_;
    bool ending_ = false;
    bool started_ = false;  // a task has started: there is a line to show
    RunProgress progress_;
    Clock::time_point taskStart_;
    LineRewriter line_;
    std::thread refresher_;
};

}  // namespace zepcli
