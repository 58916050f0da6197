/*
 * Builds Mutex and ConditionVariable on the system's slim reader/writer lock and condition
 * variable, each living in place inside one pointer-sized field. A wait hands the condition the
 * SRW lock inside the Mutex that the unique_lock holds, so the Mutex is released while sleeping
 * and held again on return.
 */
#include "platform/sync.h"

#include "platform/win/win.h"

namespace zep {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the lock and the condition are kept as one pointer each");

namespace {
PSRWLOCK srw(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }
PCONDITION_VARIABLE condition(void*& state) { return reinterpret_cast<PCONDITION_VARIABLE>(&state); }
}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(srw(lock_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(srw(lock_)); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
    SleepConditionVariableSRW(condition(condition_), srw(lock.mutex()->lock_), INFINITE, 0);
}
void ConditionVariable::wait_for(std::unique_lock<Mutex>& lock, std::chrono::milliseconds time) {
    // A timeout and a wake return alike: the result of the sleep is not passed on.
    SleepConditionVariableSRW(condition(condition_), srw(lock.mutex()->lock_), static_cast<DWORD>(time.count()), 0);
}
void ConditionVariable::notify_one() { WakeConditionVariable(condition(condition_)); }
void ConditionVariable::notify_all() { WakeAllConditionVariable(condition(condition_)); }

}  // namespace zep
