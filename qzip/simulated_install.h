#pragma once
// Puts the zip library in a simulated system's program folder, as "qzip.dll" is beside the
// programs, so that tests and benchmarks reach it through the simulated library loader.
#include <string>

#include "platform/sim/sim_platform.h"
#include "qzip/qzip_api.h"

inline void installQzip(zep::sim::SimPlatform& sim) {
    const std::string path = sim.system.mainModulePath.substr(0, sim.system.mainModulePath.rfind('\\')) + "\\qzip.dll";
    sim.writeFile(path, "MZ");
    sim.libraries[path] = {{"ZpInit", reinterpret_cast<void*>(&ZpInit)},
                           {"ZpArchive", reinterpret_cast<void*>(&ZpArchive)},
                           {"ZpArchiveEntry", reinterpret_cast<void*>(&ZpArchiveEntry)}};
}
