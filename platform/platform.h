#pragma once
// The one door to the operating system. Engine code calls these areas, never the system API:
// the Windows implementation (platform/win) talks to Win32, the simulated one (platform/sim)
// answers like a recorded Windows system so that the engine runs and is tested anywhere.
#include "devices.h"
#include "environment.h"
#include "errors.h"
#include "eventlog.h"
#include "files.h"
#include "library.h"
#include "process.h"
#include "registry.h"
#include "system.h"

namespace zep {

struct Platform {
    System* system = nullptr;
    Environment* environment = nullptr;
    Registry* registry = nullptr;
    FileSystem* files = nullptr;
    Processes* processes = nullptr;
    Libraries* libraries = nullptr;
    Devices* devices = nullptr;
    EventLogs* eventLogs = nullptr;
};

// The platform in use: the real one on Windows, a default simulated system elsewhere.
Platform& platform();
inline System& sys() { return *platform().system; }
inline Environment& env() { return *platform().environment; }
inline Registry& reg() { return *platform().registry; }
inline FileSystem& fs() { return *platform().files; }
inline Processes& procs() { return *platform().processes; }
inline Libraries& libs() { return *platform().libraries; }
inline Devices& devs() { return *platform().devices; }
inline EventLogs& eventLogs() { return *platform().eventLogs; }

// Changes whenever another platform is put in place: facts kept about the system are read
// again then (in a program the platform never changes, so they are read once).
uint32_t platformGeneration();

// Handles kept from one call to the next belong to the platform that made them: their holder
// registers a function that closes them, called before another platform is put in place.
void beforePlatformChange(void (*closeHandles)());

// Puts another platform in place for the life of the object (tests).
class ScopedPlatform {
public:
    explicit ScopedPlatform(const Platform& p);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform saved_;
};

}  // namespace zep
