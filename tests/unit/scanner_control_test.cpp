/*
 * Tests the two scanner controls and their factory against the simulated driver. The driver
 * records each control code it receives, keeps a scanning flag, and fails the codes put in
 * failingCodes. The NT control opens the device and falls back to a second name only when the
 * first is missing, while the 9x control first checks the driver's version. The factory picks the
 * variant by platform family and keeps the family once it has read it. deviceOpens reads back how
 * the device was opened.
 */
#include "engine/files/scanner_control.h"

#include "platform/sim/areas.h"
#include "support/scanner_driver_sim.h"
#include "support/sim_test.h"

using namespace zep;
using zep::sim::Recorded;

namespace {

// The platform's devices are cast to the simulated kind to reach the recorded opens. A cast to a
// reference throws std::bad_cast on any other kind.
const std::vector<DeviceOpen>& deviceOpens(sim::SimPlatform& s) {
    return dynamic_cast<sim::SimDevices&>(*s.platform().devices).opens;
}

}  // namespace

class ScannerControlNTTest : public SimTest {
protected:
    SimScannerDriver driver;
    // The control is built before each test installs the driver, and its calls still reach the
    // driver.
    CVigilonControlNT control;
};

TEST_F(ScannerControlNTTest, QueriesAndSwitchesTheDriver) {
    driver.installNT(sim);
    bool on = false;
    EXPECT_EQ(control.queryScanningEnabled(&on), 0u);
    EXPECT_TRUE(on);
    EXPECT_EQ(control.disableScanning(), 0u);
    EXPECT_FALSE(driver.scanning);
    EXPECT_EQ(control.queryScanningEnabled(&on), 0u);
    EXPECT_FALSE(on);
    EXPECT_EQ(control.enableScanning(), 0u);
    EXPECT_TRUE(driver.scanning);
    // Each call sends exactly one code, in call order: query, disable, query, enable.
    EXPECT_EQ(driver.codes, (std::vector<uint32_t>{0x87A32414, 0x87A32408, 0x87A32414, 0x87A32410}));
    // A null answer pointer is rejected.
    EXPECT_EQ(control.queryScanningEnabled(nullptr), err::kInvalidParameter);

    ASSERT_FALSE(deviceOpens(sim).empty());
    const DeviceOpen& how = deviceOpens(sim).front();
    // These are the arguments the NT control passes when it first opens the device.
    EXPECT_EQ(how.desiredAccess, 0xC0000000u);
    EXPECT_EQ(how.shareMode, 3u);
    EXPECT_EQ(how.creationDisposition, 3u);
    EXPECT_EQ(how.flagsAndAttributes, 0x80u);
}

TEST_F(ScannerControlNTTest, RequestsMapToTheirCodesAndCheckTheirAnswerPointer) {
    driver.installNT(sim);
    driver.scanning = false;
    // A rejected request sends nothing and leaves answer at 99. Requests 2, 3 and 6 need an answer
    // pointer, 4 and 5 take none, and 7 and 0xFFFFFFFF are unsupported.
    struct Case {
        uint32_t request;
        bool withAnswer;
        uint32_t result;
        uint32_t code;  // 0: nothing sent
        uint32_t answer;
    } cases[] = {
        {2, true, 0, 0x87A32414, 0},
        {3, true, 0, 0x87A32418, 1},  // passed on inverted
        {6, true, 0, 0x87A3241C, 0},
        {4, false, 0, 0x87A3240C, 99},
        {5, false, 0, 0x87A32404, 99},
        {2, false, err::kInvalidParameter, 0, 99},
        {3, false, err::kInvalidParameter, 0, 99},
        {6, false, err::kInvalidParameter, 0, 99},
        {7, true, err::kNotSupported, 0, 99},
        {0xFFFFFFFF, false, err::kNotSupported, 0, 99},
    };
    // The device is opened once, so every sendControl in the loop goes to the open device.
    ASSERT_TRUE(control.openDevice());
    for (const Case& c : cases) {
        driver.codes.clear();
        uint32_t answer = 99;
        EXPECT_EQ(control.sendControl(c.request, c.withAnswer ? &answer : nullptr), c.result) << c.request;
        EXPECT_EQ(driver.codes, c.code ? std::vector<uint32_t>{c.code} : std::vector<uint32_t>{}) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
    driver.scanning = true;
    uint32_t answer = 99;
    EXPECT_EQ(control.sendControl(3, &answer), 0u);
    // With scanning on, request 3 answers 0, which confirms the inverted answer above.
    EXPECT_EQ(answer, 0u);

    driver.failingCodes[0x87A32408] = err::kAccessDenied;
    // The driver's error is returned as it is.
    EXPECT_EQ(control.disableScanning(), err::kAccessDenied);
}

TEST_F(ScannerControlNTTest, FallsBackToTheSecondDeviceOnlyWhenTheFirstIsMissing) {
    // The driver is installed only under the second name, so the first open finds nothing and
    // falls back.
    driver.installNT(sim, "\\\\.\\Vigilon");
    bool on = false;
    EXPECT_EQ(control.queryScanningEnabled(&on), 0u);  // a temporary handle on the second device
    EXPECT_TRUE(on);
    EXPECT_TRUE(control.openDevice());
    EXPECT_EQ(control.disableScanning(), 0u);
    EXPECT_FALSE(driver.scanning);

    // Access denied on the first device is returned and does not lead to the second device.
    SimScannerDriver::deny(sim, "\\\\.\\PXAOnAccess");
    CVigilonControlNT denied;
    EXPECT_EQ(denied.queryScanningEnabled(&on), err::kAccessDenied);
    EXPECT_FALSE(denied.openDevice());
    EXPECT_EQ(denied.disableScanning(), err::kAccessDenied);
    EXPECT_FALSE(driver.scanning);  // as the first control left it
}

// With no driver, every call reports file not found. closeDevice still returns true with nothing
// open.
TEST_F(ScannerControlNTTest, MissingDriverReportsFileNotFound) {
    bool on = true;
    EXPECT_EQ(control.queryScanningEnabled(&on), err::kFileNotFound);
    EXPECT_TRUE(on);  // untouched
    EXPECT_FALSE(control.openDevice());
    EXPECT_EQ(control.enableScanning(), err::kFileNotFound);
    EXPECT_TRUE(control.closeDevice());
}

class ScannerControl9xTest : public SimTest {
protected:
    // Fixture on a recorded Windows 98 SE system, so the 9x control drives the simulated 9x
    // driver.
    ScannerControl9xTest() : SimTest(Recorded::Win98SE) {}
    SimScannerDriver driver;
};

TEST_F(ScannerControl9xTest, DriverVersionDecidesSupport) {
    // Version 522 is supported after one version request. Version 600 needs a second request for
    // the interface version, and 1049 passes while 1050 fails.
    struct Case {
        uint32_t version;
        uint32_t interfaceVersion;
        bool supported;
        size_t versionRequests;
    } cases[] = {
        {522, 0, true, 1},
        {0x80000, 0, true, 1},  // another way of saying 522
        {600, 1049, true, 2},
        {600, 1050, false, 2},
    };
    driver.install9x(sim);
    for (const Case& c : cases) {
        driver.version = c.version;
        driver.interfaceVersion = c.interfaceVersion;
        driver.codes.clear();
        driver.scanning = true;
        // A fresh control checks support anew for each case.
        CVigilonControl9x control;
        EXPECT_EQ(control.isDriverSupported(), c.supported) << c.version << "/" << c.interfaceVersion;
        EXPECT_EQ(driver.codes, std::vector<uint32_t>(c.versionRequests, 0x7D004000)) << c.version;
        if (c.supported) {
            EXPECT_EQ(control.disableScanning(), 0u);
            EXPECT_FALSE(driver.scanning);
        } else {
            // An unsupported driver leaves the last error at invalid function and returns it from
            // disable. Each sendControl gives a general failure, and scanning is not touched.
            EXPECT_EQ(sim.core.lastError(), err::kInvalidFunction);
            EXPECT_EQ(control.disableScanning(), err::kInvalidFunction);
            uint32_t answer = 0;
            EXPECT_EQ(control.sendControl(1, nullptr), err::kGenFailure);
            EXPECT_EQ(control.sendControl(2, &answer), err::kGenFailure);
            EXPECT_TRUE(driver.scanning);
        }
    }
}

TEST_F(ScannerControl9xTest, RequestsAndDeviceOpening) {
    driver.install9x(sim);
    CVigilonControl9x control;
    bool on = false;
    EXPECT_EQ(control.queryScanningEnabled(&on), 0u);
    EXPECT_TRUE(on);
    EXPECT_EQ(control.disableScanning(), 0u);
    EXPECT_EQ(control.enableScanning(), 0u);
    // Request 3 is not supported on 9x, and request 2 still needs an answer pointer.
    EXPECT_EQ(control.sendControl(3, nullptr), err::kNotSupported);
    EXPECT_EQ(control.sendControl(2, nullptr), err::kInvalidParameter);
    std::vector<uint32_t> switching;
    // The version request code is dropped so that only the query, disable and enable codes remain.
    for (uint32_t code : driver.codes)
        if (code != 0x7D004000) switching.push_back(code);
    EXPECT_EQ(switching, (std::vector<uint32_t>{0x7D00402C, 0x7D004018, 0x7D00401C}));

    ASSERT_FALSE(deviceOpens(sim).empty());
    const DeviceOpen& how = deviceOpens(sim).front();
    // The 9x control opens the device with all zero arguments and delete-on-close.
    EXPECT_EQ(how.desiredAccess, 0u);
    EXPECT_EQ(how.shareMode, 0u);
    EXPECT_EQ(how.creationDisposition, 0u);
    EXPECT_EQ(how.flagsAndAttributes, devflag::kDeleteOnClose);
}

TEST_F(ScannerControl9xTest, MissingDriverGivesGeneralFailure) {
    CVigilonControl9x control;
    bool on = false;
    // A missing driver gives general failure from a query but file not found from enable.
    EXPECT_EQ(control.queryScanningEnabled(&on), err::kGenFailure);
    EXPECT_EQ(control.enableScanning(), err::kFileNotFound);
}

// Each case builds its own simulated platform, and ScopedPlatform makes it the current one.
TEST(CreateScannerControlTest, VariantFollowsThePlatformFamily) {
    struct Case {
        Recorded system;
        bool is9x;
    } cases[] = {{Recorded::Win95, true}, {Recorded::WinME, true}, {Recorded::NT4SP6, false},
                 {Recorded::Win7SP1, false}, {Recorded::Win10, false}};
    for (const Case& c : cases) {
        sim::SimPlatform s(c.system);
        ScopedPlatform scoped(s.platform());
        std::unique_ptr<CVigilonControl> control = createScannerControl();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(dynamic_cast<CVigilonControl9x*>(control.get()) != nullptr, c.is9x);
    }

    sim::SimPlatform s(Recorded::Win7SP1);
    ScopedPlatform scoped(s.platform());
    // If the platform version cannot be read, no control is created.
    s.core.fail("GetVersionExA", err::kInvalidParameter);
    EXPECT_EQ(createScannerControl(), nullptr);
    s.core.clearFailures();
    // The failure was not kept, so the next call reads the version again.
    ASSERT_NE(createScannerControl(), nullptr);  // a failed read is tried again
    s.core.fail("GetVersionExA", err::kInvalidParameter);
    EXPECT_NE(createScannerControl(), nullptr);  // the family once read is kept
}
