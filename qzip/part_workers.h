#pragma once
// Threads that compress the parts of an entry while the calling thread reads and writes.
// Starting threads for every entry costs more than compressing a small file, so they are
// started once and wait for work for the rest of the process; the library pins itself so that
// it is never unloaded under them.
#include <cstddef>
#include <deque>
#include <functional>

#include "platform/sync.h"

namespace qzip {

// The number of cores, asked once (the answer comes from the process's affinity, a system
// call each time); at least 1, at most 8.
size_t coreCount();

class PartWorkers {
public:
    static PartWorkers& instance();
    // Runs job on one of the threads. The job must not throw.
    void submit(std::function<void()> job);
    // Runs the oldest job not yet taken on the calling thread; false when there is none.
    bool runOne();

private:
    explicit PartWorkers(size_t threads);
    void serve();

    zep::Mutex m_;
    zep::ConditionVariable work_;
    std::deque<std::function<void()>> queue_;
};

// Jobs submitted together and waited for together: the destructor waits for every job, so
// what they refer to outlives them even when the caller leaves early.
class JobGroup {
public:
    JobGroup() = default;
    ~JobGroup() { waitAll(); }
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    // Runs job on the workers; done is set under the group's lock when it has finished.
    void submit(std::function<void()> job, bool& done);
    // Waits until done is set by its job; with help, runs jobs not yet taken meanwhile rather
    // than leave its core idle.
    void wait(const bool& done, bool help);
    void waitAll();

private:
    zep::Mutex m_;
    zep::ConditionVariable finished_;
    size_t running_ = 0;
};

}  // namespace qzip
