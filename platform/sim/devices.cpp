/*
 * Simulates device handles. open looks up a named model in the SimPlatform, and control passes
 * each request to that model's control function. Every call holds s_.core for its whole length.
 */
#include "platform/sim/areas.h"

namespace zep::sim {

bool SimDevices::close(RawHandle device) {
    const auto held = s_.core.hold();
    return open_.erase(device) == 1;
}

Devices::Device SimDevices::open(const std::string& name, const DeviceOpen& how) {
    const auto held = s_.core.hold();
    // Recorded before the lookup, so that failed opens appear in opens too.
    opens.push_back(how);
    auto it = s_.devices.find(name);
    if (it == s_.devices.end()) {
        s_.core.setLastError(err::kFileNotFound);
        return {};
    }
    // A model with an openError stands for a device that exists but refuses to open.
    if (it->second.openError != 0) {
        s_.core.setLastError(it->second.openError);
        return {};
    }
    const RawHandle h = next_++;
    open_[h] = name;
    return Device(this, h);
}

bool SimDevices::control(RawHandle device, uint32_t code, void* output, uint32_t outputSize,
                         uint32_t& returned) {
    const auto held = s_.core.hold();
    returned = 0;
    auto it = open_.find(device);
    if (it == open_.end()) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    // If the name has left s_.devices since the open, operator[] creates an empty model, whose
    // missing control makes the call fail with kInvalidFunction.
    auto& model = s_.devices[it->second];
    uint32_t error = err::kInvalidFunction;
    if (model.control && model.control(code, output, outputSize, returned, error)) return true;
    s_.core.setLastError(error);
    return false;
}

}  // namespace zep::sim
