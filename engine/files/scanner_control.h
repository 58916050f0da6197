#pragma once
// Switching the Corvan on-access scanner off and on through its driver's control device, one
// variant per Windows family (different device names and request codes).
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/devices.h"

namespace zep {

// Requests understood by the drivers; the engine uses the first three.
enum ScannerRequest : uint32_t {
    kScanningOn = 0,
    kScanningOff = 1,
    kIsScanningOn = 2,
};

class CVigilonControl {
public:
    virtual ~CVigilonControl() = default;
    CVigilonControl(const CVigilonControl&) = delete;
    CVigilonControl& operator=(const CVigilonControl&) = delete;

    // Opens the driver's device unless already open; true when a handle is held.
    virtual bool openDevice() = 0;
    // Closes the held handle; the platform's answer, or true when nothing was open.
    virtual bool closeDevice() = 0;
    virtual bool isDriverSupported() = 0;
    // Sends one numbered request; answer (null or a 32-bit value) receives the driver's answer.
    // 0 on success or a Win32 error code.
    virtual uint32_t sendControl(uint32_t request, uint32_t* answer) = 0;

    uint32_t enableScanning();
    uint32_t disableScanning();
    // null flag gives ERROR_INVALID_PARAMETER.
    uint32_t queryScanningEnabled(bool* flag);

protected:
    CVigilonControl() = default;
    uint32_t switchScanning(uint32_t request);

    // Guards the handle and each request. Recursive: a request of the 9x variant opens the
    // device and checks the driver under the same lock.
    std::recursive_mutex mutex_;
    Devices::Device device_;
};

// Windows NT and later: "\\.\PXAOnAccess", or "\\.\Vigilon" where the first does not exist.
class CVigilonControlNT final : public CVigilonControl {
public:
    ~CVigilonControlNT() override;
    bool openDevice() override;
    bool closeDevice() override;
    bool isDriverSupported() override;
    uint32_t sendControl(uint32_t request, uint32_t* answer) override;

private:
    Devices::Device openFirstDevice(uint32_t& error);
};

// Windows 95, 98 and ME: "\\.\VGDRIV95", up to driver interface version 1049.
class CVigilonControl9x final : public CVigilonControl {
public:
    ~CVigilonControl9x() override;
    bool openDevice() override;
    bool closeDevice() override;
    bool isDriverSupported() override;
    uint32_t sendControl(uint32_t request, uint32_t* answer) override;
};

// The variant for the running system's family (read once and kept), or none for a family
// other than 9x and NT, or when the version cannot be read.
std::unique_ptr<CVigilonControl> createScannerControl();

}  // namespace zep
