#pragma once
// Control devices of drivers (CreateFileA on "\\.\Name", DeviceIoControl).
#include <cstdint>
#include <string>

#include "handle.h"

namespace zep {

struct DeviceOpen {
    uint32_t desiredAccess = 0;
    uint32_t shareMode = 0;
    uint32_t creationDisposition = 0;
    uint32_t flagsAndAttributes = 0;
};

class Devices {
public:
    virtual ~Devices() = default;
    [[nodiscard]] virtual bool close(RawHandle device) = 0;
    using Device = UniqueHandle<Devices, &Devices::close>;

    // Invalid handle and lastError on failure.
    virtual Device open(const std::string& name, const DeviceOpen& how) = 0;
    // DeviceIoControl with no input buffer; false sets lastError.
    virtual bool control(RawHandle device, uint32_t code, void* output, uint32_t outputSize,
                         uint32_t& returned) = 0;
};

namespace devflag {
constexpr uint32_t kDeleteOnClose = 0x04000000;
}

}  // namespace zep
