/*
 * Keeps the process-wide Platform that platform() returns. A ScopedPlatform swaps in another
 * Platform for its own lifetime and puts the old one back when it ends. Each swap first runs every
 * registered closer, then raises a generation count that callers can compare to notice the swap.
 */
#include "platform/platform.h"

#include <atomic>
#include <vector>

namespace zep {

Platform defaultPlatform();  // the real system on Windows, a simulated one elsewhere

Platform& platform() {
    static Platform current = defaultPlatform();
    return current;
}

namespace {
std::atomic<uint32_t> generation{0};

std::vector<void (*)()>& closers() {
    static std::vector<void (*)()> registered;
    return registered;
}

void change(const Platform& p) {
    for (auto closeHandles : closers()) closeHandles();
    platform() = p;
    ++generation;
}
}  // namespace

uint32_t platformGeneration() { return generation; }

void beforePlatformChange(void (*closeHandles)()) { closers().push_back(closeHandles); }

// saved_ is copied before change() runs, so the destructor restores whatever was current when this
// object was made.
ScopedPlatform::ScopedPlatform(const Platform& p) : saved_(platform()) { change(p); }
ScopedPlatform::~ScopedPlatform() { change(saved_); }

}  // namespace zep
