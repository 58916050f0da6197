#pragma once
// The attributes of a "ListFiles" or "CollectFiles" task element, converted as the two task
// operations take them.
#include <cstdint>
#include <string>

class TiXmlElement;

namespace zep {

struct FileTaskAttributes {
    const char* reg = nullptr;   // "reg", as written; null when absent
    const char* path = nullptr;  // "path", as written; null when absent
    bool recursive = false;      // "recursive" is "true" in any case
    bool checksums = false;      // "checksums" is "true" in any case
    uint64_t sizeLimit = 0;      // "maxsize" megabytes in bytes
    bool noTruncate = false;     // "notruncate" is "true" in any case and a limit is in force
    int32_t age = 0;             // "age" in days
    std::string error;           // a number out of range: the task fails with this text
};

// The texts point into task, which must outlive their use. configLimit: the configuration's
// size limit in bytes (0 for none), which decides whether "notruncate" counts.
FileTaskAttributes readFileTaskAttributes(const TiXmlElement& task, uint64_t configLimit);

// The size "CollectFiles" cuts a file of that size to, 0 for the whole file. The task's limit
// wins only for files above it; a file within it is still cut to the configuration's limit
// when above that.
uint64_t collectedCutSize(uint64_t size, uint64_t taskLimit, uint64_t configLimit, bool noTruncate);

}  // namespace zep
