#pragma once
// Waiting in tests for something another thread or process does: the condition is checked
// every few milliseconds until it holds or the deadline passes, so that a slow, shared
// machine makes the test slower but never wrong.
#include <chrono>
#include <thread>

// True as soon as condition() holds; false when it still does not once `limit` has passed.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
