// Stop latency benchmark (Windows only): runs one collection of the "sysinfo" section of the
// given configuration, as the front ends do, and sets the stop flag from another thread after
// the given delay, as the dialog's Stop button and the console's Ctrl+C do. Prints the seconds
// the run took and, when the stop came before its end, the seconds from the stop to the end.
//   stop_latency_bench <configuration> <log folder> <delay in ms, or -1 for no stop>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/zep.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: stop_latency_bench <configuration> <log folder> <delay ms | -1>\n");
        return 2;
    }
    const long delayMs = std::atol(argv[3]);
    Cdiagcore engine(argv[1]);
    std::mutex lock;
    std::condition_variable ended;
    bool runEnded = false;
    Clock::time_point stoppedAt;
    bool stopped = false;
    std::thread stopper([&] {
        if (delayMs < 0) return;
        std::unique_lock<std::mutex> held(lock);
        if (ended.wait_for(held, std::chrono::milliseconds(delayMs), [&] { return runEnded; })) return;
        stoppedAt = Clock::now();
        stopped = true;
        engine.progress.stopRequested = true;
    });
    char message[512] = "";
    const auto start = Clock::now();
    const bool ok = engine.collectInfo(kFlagSysinfo, argv[2], message);
    const auto end = Clock::now();
    {
        std::lock_guard<std::mutex> held(lock);
        runEnded = true;
    }
    ended.notify_all();
    stopper.join();
    if (!ok) {
        std::fprintf(stderr, "the run failed: %s\n", message);
        return 1;
    }
    std::printf("run_seconds %.3f\n", std::chrono::duration<double>(end - start).count());
    if (stopped) std::printf("stop_to_end_seconds %.3f\n", std::chrono::duration<double>(end - stoppedAt).count());
    return 0;
}
