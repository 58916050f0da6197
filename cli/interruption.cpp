/*
 * Routes console control events to the engine's stop flag. handleInterruptions registers the flag
 * and the handler, setStopNotice lets one listener hear of a stop, and runReported releases a
 * handler that is holding off a close, logoff or shutdown until the run has reported.
 */
#include "cli/interruption.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/console.h"
#include "platform/sync.h"

using zep::console::ControlEvent;

namespace zepcli {
namespace {

// The system ends a process about five seconds after a close, logoff or shutdown event.
constexpr std::chrono::milliseconds kCloseGrace{4500};

// Stays null until handleInterruptions runs; until then events are left to the next handler.
std::atomic<std::atomic<bool>*> stopFlag{nullptr};
std::atomic<int> interruptions{0};

zep::Mutex noticeLock;
ZepCallback stopNotice = nullptr;
void* stopNoticeContext = nullptr;

void requestStop(std::atomic<bool>& stop) {
    stop = true;
    std::lock_guard<zep::Mutex> hold(noticeLock);
    if (stopNotice) stopNotice(stopNoticeContext);
}

zep::Mutex reportLock;
zep::ConditionVariable reportDone;
bool reported = false;

bool onControlEvent(ControlEvent event) {
    std::atomic<bool>* stop = stopFlag;
    if (!stop) return false;
    if (event == ControlEvent::Interrupt || event == ControlEvent::Break) {
        // A second interrupt ends the process at once; the first only asks the run to stop.
        if (interruptions.fetch_add(1) > 0) diaEndProcessNow(kExitStopped);
        requestStop(*stop);
        return true;
    }
    // Close, logoff and shutdown events block here until runReported or the grace time runs out.
    // The remaining time is worked out again after each wake, so spurious wakes never stretch the
    // wait.
    requestStop(*stop);
    std::unique_lock<zep::Mutex> hold(reportLock);
    const auto deadline = std::chrono::steady_clock::now() + kCloseGrace;
    for (auto now = std::chrono::steady_clock::now(); !reported && now < deadline; now = std::chrono::steady_clock::now())
        reportDone.wait_for(hold, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    return true;
}

}  // namespace

void handleInterruptions(Cdiagcore& engine) {
    stopFlag = &engine.progress.stopRequested;
    zep::console::setControlHandler(onControlEvent);
}

void runReported() {
    {
        std::lock_guard<zep::Mutex> hold(reportLock);
        reported = true;
    }
    reportDone.notify_all();
}

void setStopNotice(ZepCallback notice, void* context) {
    std::lock_guard<zep::Mutex> hold(noticeLock);
    stopNotice = notice;
    stopNoticeContext = context;
}

}  // namespace zepcli
