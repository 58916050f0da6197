/*
 * Wraps device handles for the platform. open turns a CreateFileW handle into a Device tied to the
 * single WinDevices instance, and control sends output-only DeviceIoControl requests on that
 * handle. close releases it.
 */
#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

class WinDevices final : public Devices {
public:
    bool close(RawHandle device) override { return CloseHandle(reinterpret_cast<HANDLE>(device)) != FALSE; }

    Device open(const std::string& name, const DeviceOpen& how) override {
        HANDLE h = CreateFileW(wide(name).c_str(), how.desiredAccess, how.shareMode, nullptr, how.creationDisposition,
                               how.flagsAndAttributes, nullptr);
        // Failure yields an empty Device, and GetLastError still holds the reason.
        if (h == INVALID_HANDLE_VALUE) return {};
        return Device(this, reinterpret_cast<RawHandle>(h));
    }

    bool control(RawHandle device, uint32_t code, void* output, uint32_t outputSize, uint32_t& returned) override {
        DWORD n = 0;
        // No input buffer is sent, and returned receives the byte count even when the call fails.
        const BOOL ok = DeviceIoControl(reinterpret_cast<HANDLE>(device), code, nullptr, 0, output, outputSize, &n, nullptr);
        returned = n;
        return ok != FALSE;
    }
};

}  // namespace

Devices& devices() {
    static WinDevices instance;
    return instance;
}

}  // namespace zep::win
