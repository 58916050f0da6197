#pragma once
// Entries that the run keeps for itself in folders that its tasks may list: the lock file of a
// log folder and the folder where commands run ahead write their outputs until their turn.
// Directory listings of the tasks leave them out, so that a task sees what the customer's folder
// holds, the same with any number of jobs.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace zep {

// Registers folder\name as the run's own for as long as the object lives. folder ends in a
// backslash. The folder is known by what it is (its volume and index), so that any spelling of its
// path finds it; where the system cannot tell that, by its path.
class PrivateEntry {
public:
    PrivateEntry() = default;
    PrivateEntry(const std::string& folder, const std::string& name);
    ~PrivateEntry();
    PrivateEntry(PrivateEntry&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    PrivateEntry& operator=(PrivateEntry&& other) noexcept;
    PrivateEntry(const PrivateEntry&) = delete;
    PrivateEntry& operator=(const PrivateEntry&) = delete;

private:
    uint64_t id_ = 0;  // 0: none registered
};

// A file of the run's own that it holds open (the lock of a log folder), left out of listings
// while it is held.
struct HeldPrivateFile {
    File file;
    PrivateEntry unlisted;
};

// Whether the entry name that a directory search of folder (ending in a backslash) found is one
// of the run's own.
bool isPrivateEntry(const std::string& folder, const std::string& name);

}  // namespace zep
