#pragma once
// The Windows areas of the platform.
#include "platform/platform.h"

namespace zep::win {

System& system();
Environment& environment();
Registry& registry();
FileSystem& files();
Processes& processes();
Libraries& libraries();
Devices& devices();
EventLogs& eventLogs();

// A function of a system library bound by name (the library stays loaded).
void* systemFunction(const char* library, const char* name);

}  // namespace zep::win
