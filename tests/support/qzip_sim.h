#pragma once
// Puts the zip library in the simulated program folder, as "qzip.dll" is beside the programs.
#include <string>

#include "platform/sim/sim_platform.h"
#include "qzip/qzip_api.h"

inline void installQzip(zep::sim::SimPlatform& sim) {
    const std::string path = sim.system.mainModulePath.substr(0, sim.system.mainModulePath.rfind('\\')) + "\\qzip.dll";
    sim.writeFile(path, "MZ");
    sim.libraries[path] = {{"ZpInit", reinterpret_cast<void*>(&ZpInit)},
                           {"ZpArchive", reinterpret_cast<void*>(&ZpArchive)}};
}
