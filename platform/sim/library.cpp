/*
 * Simulates loading libraries. load compares the full path case-insensitively with the platform's
 * configured libraries and gives out a handle that remembers the configured key. procAddress looks
 * names up in that library's function table, and free forgets the handle.
 */
#include "platform/sim/areas.h"

namespace zep::sim {

bool SimLibraries::free(RawHandle library) {
    const auto held = s_.core.hold();
    return loaded_.erase(library) == 1;
}

Libraries::Library SimLibraries::load(const std::string& fullPath) {
    const auto held = s_.core.hold();
    if (s_.core.failing("LoadLibraryA")) return {};
    for (const auto& [path, functions] : s_.libraries)
        if (upper(path) == upper(fullPath)) {
            const RawHandle h = next_++;
            loaded_[h] = path;
            return Library(this, h);
        }
    s_.core.setLastError(126);  // ERROR_MOD_NOT_FOUND
    return {};
}

void* SimLibraries::procAddress(RawHandle library, const std::string& name) {
    const auto held = s_.core.hold();
    auto it = loaded_.find(library);
    if (it == loaded_.end()) return nullptr;
    // Uses the configured key stored by load, so this lookup finds the entry that load matched.
    const auto& functions = s_.libraries[it->second];
    auto f = functions.find(name);
    if (f == functions.end()) {
        s_.core.setLastError(err::kProcNotFound);
        return nullptr;
    }
    return f->second;
}

}  // namespace zep::sim
