#pragma once
// A lock and a condition variable for the threads of one process, used like std::mutex and
// std::condition_variable. On Windows they are the system's slim lock and condition variable,
// whose waits stay inside the process; the C++ library's own go through semaphores, which cost
// a round trip to the server per wait and per wake-up under Wine (about ten times as long).
#include <chrono>
#include <mutex>

#ifndef _WIN32
#include <condition_variable>
#endif

namespace zep {

#ifdef _WIN32

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class ConditionVariable;
    void* lock_ = nullptr;  // SRWLOCK, initially zero
};

class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;
    void wait(std::unique_lock<Mutex>& lock);
    template <class Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
        while (!ready()) wait(lock);
    }
    // Returns after the time at the latest (the caller checks what it waits for again).
    void wait_for(std::unique_lock<Mutex>& lock, std::chrono::milliseconds time);
    void notify_one();
    void notify_all();

private:
    void* condition_ = nullptr;  // CONDITION_VARIABLE, initially zero
};

#else

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

#endif

}  // namespace zep
