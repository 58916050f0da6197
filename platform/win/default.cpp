/*
 * Gathers the Windows implementation of each platform area into one Platform, and finds exported
 * functions of system libraries that are already loaded.
 */
#include "platform/win/areas.h"
#include "platform/win/win.h"

namespace zep {

Platform defaultPlatform() {
    return Platform{&win::system(), &win::environment(), &win::registry(), &win::files(),
                    &win::processes(), &win::libraries(), &win::devices(), &win::eventLogs()};
}

namespace win {
void* systemFunction(const char* library, const char* name) {
    // GetModuleHandleA never loads a library, so a library that is not yet loaded yields null.
    HMODULE module = GetModuleHandleA(library);
    if (!module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
}  // namespace win

}  // namespace zep
