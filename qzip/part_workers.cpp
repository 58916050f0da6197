/*
 * Runs one pool of detached worker threads, one per core up to eight, fed from a single queue.
 * JobGroup counts the jobs it submits, so a caller can wait for one job by its done flag or for
 * all of them. Jobs always run outside the pool's lock, and a waiting caller may take queued jobs
 * itself through runOne.
 */
#include "qzip/part_workers.h"

#include <algorithm>
#include <thread>

#include "platform/platform.h"

namespace qzip {

size_t coreCount() {
    // hardware_concurrency returns 0 when the count is unknown; the clamp turns that into 1.
    static const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    return cores;
}

PartWorkers& PartWorkers::instance() {
    static PartWorkers* workers = new PartWorkers(coreCount());  // never destroyed: see the header
    return *workers;
}

PartWorkers::PartWorkers(size_t threads) {
    // Pinned before any thread starts, because the threads run this library's code until the
    // process ends.
    zep::libs().pinLibraryOf(reinterpret_cast<const void*>(&coreCount));
    for (size_t t = 0; t < threads; ++t) std::thread([this] { serve(); }).detach();
}

void PartWorkers::submit(std::function<void()> job) {
    {
        std::lock_guard<zep::Mutex> lock(m_);
        queue_.push_back(std::move(job));
    }
    work_.notify_one();
}

bool PartWorkers::runOne() {
    std::function<void()> job;
    {
        std::lock_guard<zep::Mutex> lock(m_);
        if (queue_.empty()) return false;
        job = std::move(queue_.front());
        queue_.pop_front();
    }
    job();
    return true;
}

void PartWorkers::serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<zep::Mutex> lock(m_);
            // The predicate covers spurious wakeups; a worker never leaves this loop.
            work_.wait(lock, [this] { return !queue_.empty(); });
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

void JobGroup::submit(std::function<void()> job, bool& done) {
    {
        std::lock_guard<zep::Mutex> lock(m_);
        // done is reset before the job is queued, so a wait started right after submit cannot see
        // an earlier true.
        done = false;
        ++running_;
    }
    // done is captured by reference: its owner must keep it alive until the job has set it.
    PartWorkers::instance().submit([this, job = std::move(job), &done] {
        job();
        std::lock_guard<zep::Mutex> lock(m_);
        done = true;
        --running_;
        // Notified under the lock: the waiter may destroy the group as soon as it sees the count.
        finished_.notify_all();
    });
}

void JobGroup::wait(const bool& done, bool help) {
    for (;;) {
        {
            std::unique_lock<zep::Mutex> lock(m_);
            if (done) return;
        }
        // With an empty queue the job has already been taken by a worker, so the caller sleeps
        // until a finished notification shows done.
        if (!help || !PartWorkers::instance().runOne()) break;
    }
    std::unique_lock<zep::Mutex> lock(m_);
    finished_.wait(lock, [&] { return done; });
}

void JobGroup::waitAll() {
    std::unique_lock<zep::Mutex> lock(m_);
    finished_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace qzip
