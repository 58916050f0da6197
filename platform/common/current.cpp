#include "platform/platform.h"

namespace zep {

Platform defaultPlatform();  // the real system on Windows, a simulated one elsewhere

Platform& platform() {
    static Platform current = defaultPlatform();
    return current;
}

namespace {
uint32_t generation = 0;
}

uint32_t platformGeneration() { return generation; }

ScopedPlatform::ScopedPlatform(const Platform& p) : saved_(platform()) {
    platform() = p;
    ++generation;
}
ScopedPlatform::~ScopedPlatform() {
    platform() = saved_;
    ++generation;
}

}  // namespace zep
