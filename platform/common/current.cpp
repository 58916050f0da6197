#include "platform/platform.h"

namespace zep {

Platform defaultPlatform();  // the real system on Windows, a simulated one elsewhere

Platform& platform() {
    static Platform current = defaultPlatform();
    return current;
}

ScopedPlatform::ScopedPlatform(const Platform& p) : saved_(platform()) { platform() = p; }
ScopedPlatform::~ScopedPlatform() { platform() = saved_; }

}  // namespace zep
