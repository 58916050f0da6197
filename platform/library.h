#pragma once
// Run-time libraries, loaded by full path only.
#include <string>

#include "handle.h"

namespace zep {

class Libraries {
public:
    virtual ~Libraries() = default;
    virtual bool free(RawHandle library) = 0;
    using Library = UniqueHandle<Libraries, &Libraries::free>;

    // LoadLibraryA on a full path; never the default search path.
    virtual Library load(const std::string& fullPath) = 0;
    virtual void* procAddress(RawHandle library, const std::string& name) = 0;
    // Keeps the library holding this address loaded until the process ends, whatever
    // FreeLibrary calls follow (for a library whose threads outlive its callers).
    virtual bool pinLibraryOf(const void* address) = 0;
};

}  // namespace zep
