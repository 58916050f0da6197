#pragma once
// Adds files to zip archives so that the file on disk is a whole zip at every moment.
//
// The archive ends in its central directory and the end records; between the last entry's data
// and that directory the file keeps free room. New entries are written into the room, so no byte
// the end records point at is touched, and their directory records are held in memory. The
// directory is written again (a commit) only now and then: when an entry has waited half a
// second, before a large entry, when the archive has been idle for a moment, and when the room
// runs out. A commit writes the whole new directory into the room behind the last entry and then
// cuts the file after it: the cut is the one step that switches from the old directory to the
// new one. When the room is too small, the new directory goes past the end of the file with
// fresh room in front of it. The commit at the end of a burst is flushed to the disk before the
// old directory is cut off. So one addition costs its own data, and the directory is written
// about twice a second, whatever the number of entries.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "qzip/qzip_api.h"

namespace qzip {

// Result codes of the library's interface.
enum ZipResult : int {
    kOk = 0,
    kBadArchive = 3,   // the existing file is not a zip this library can extend
    kAborted = kZpAbandoned,  // the caller asked to stop while a large file was being added
    kReadError = 11,
    kNothingToDo = 12,  // the file to add cannot be opened
    kWriteError = 14,
    kCreateError = 15,  // the archive cannot be opened for writing
    kBadParameters = 16,
};

// Asked while a large file is read; true abandons the file.
using StopCheck = std::function<bool(const std::string& filePath, uint64_t size)>;

// Shown the bytes of the file as they are read into its entry, in order; then, once the entry
// is in the archive, called with none (null, 0).
using ReadObserver = std::function<void(const char* bytes, size_t count)>;

// Adds the file under the entry name its path gives, or under entryName (UTF-8, slashes).
// newArchive, when given, tells whether the file at zipPath was begun by this addition.
ZipResult addToArchive(const std::string& zipPath, const std::string& filePath, int level,
                       const StopCheck& stopRequested = {}, const ReadObserver& shown = {},
                       const std::optional<std::string>& entryName = std::nullopt, bool* newArchive = nullptr);

// Commits what was added to the open archive and closes it. With final, the directory is
// written right behind the last entry and the file cut there, leaving no free room: the
// archive has its smallest size until another addition.
void closeArchive(bool final);

}  // namespace qzip
