#pragma once
// A simulated on-access scanner driver behind the control devices of the simulated platform.
// Missing: no device entry. Denied: the device's open fails with ERROR_ACCESS_DENIED.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

struct SimScannerDriver {
    bool scanning = true;
    uint32_t version = 522;         // 9x: the 4-byte answer to the version request
    uint32_t interfaceVersion = 0;  // 9x: the second number of the 8-byte answer
    std::map<uint32_t, uint32_t> failingCodes;  // control code -> error
    std::vector<uint32_t> codes;                // every control code received, in order

    // The NT driver on the given device name.
    void installNT(zep::sim::SimPlatform& sim, const std::string& device = "\\\\.\\PXAOnAccess") {
        sim.devices[device].control = [this](uint32_t code, void* out, uint32_t size, uint32_t& returned,
                                             uint32_t& error) {
            return answer(code, out, size, returned, error,
                          {{0x87A32410, On}, {0x87A32408, Off}, {0x87A32414, Query}, {0x87A32418, Query},
                           {0x87A3241C, Query}, {0x87A3240C, Nothing}, {0x87A32404, Nothing}});
        };
    }

    void install9x(zep::sim::SimPlatform& sim) {
        sim.devices["\\\\.\\VGDRIV95"].control = [this](uint32_t code, void* out, uint32_t size, uint32_t& returned,
                                                        uint32_t& error) {
            return answer(code, out, size, returned, error,
                          {{0x7D00401C, On}, {0x7D004018, Off}, {0x7D00402C, Query}, {0x7D004000, Version}});
        };
    }

    static void deny(zep::sim::SimPlatform& sim, const std::string& device) {
        sim.devices[device].openError = 5;
    }

private:
    enum Action { On, Off, Query, Version, Nothing };

    bool answer(uint32_t code, void* out, uint32_t size, uint32_t& returned, uint32_t& error,
                const std::map<uint32_t, Action>& actions) {
        codes.push_back(code);
        auto failing = failingCodes.find(code);
        if (failing != failingCodes.end()) {
            error = failing->second;
            return false;
        }
        auto it = actions.find(code);
        if (it == actions.end()) return false;  // ERROR_INVALID_FUNCTION
        switch (it->second) {
            case On: scanning = true; break;
            case Off: scanning = false; break;
            case Nothing: break;
            case Query: return put(out, size, returned, error, {scanning ? 1u : 0u});
            case Version:
                if (size == 8) return put(out, size, returned, error, {version, interfaceVersion});
                return put(out, size, returned, error, {version});
        }
        return true;
    }

    static bool put(void* out, uint32_t size, uint32_t& returned, uint32_t& error, std::vector<uint32_t> values) {
        if (!out || size < values.size() * 4) {
            error = 122;  // ERROR_INSUFFICIENT_BUFFER
            return false;
        }
        std::memcpy(out, values.data(), values.size() * 4);
        returned = static_cast<uint32_t>(values.size() * 4);
        return true;
    }
};
