#pragma once
// Puts "kernel32.dll" with the seven tool-help functions into the simulated system folder, so
// that the process listing can bind them by name. The simulated snapshots do not call the
// addresses; they only need to be there.
#include <string>

#include "platform/sim/sim_platform.h"

inline const char* const kToolhelpFunctionNames[] = {
    "CreateToolhelp32Snapshot", "Process32First", "Process32Next", "Module32First",
    "Module32Next",             "Thread32First",  "Thread32Next",
};

inline void installToolhelp(zep::sim::SimPlatform& sim) {
    static int bound;
    const std::string path = sim.system.systemDirectory + "\\kernel32.dll";
    sim.writeFile(path, "MZ");
    auto& functions = sim.libraries[path];
    for (const char* name : kToolhelpFunctionNames) functions[name] = &bound;
}
