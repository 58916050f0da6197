#pragma once
// Adds files to zip archives. Every call leaves a complete zip: the new entry is written where
// the central directory began, then the whole central directory and the end records again.
// The directory of each archive is kept in memory between calls, so one addition costs its own
// data plus one write of the directory, whatever the number of entries.
#include <cstdint>
#include <string>

namespace qzip {

// Result codes of the library's interface.
enum ZipResult : int {
    kOk = 0,
    kBadArchive = 3,   // the existing file is not a zip this library can extend
    kReadError = 11,
    kNothingToDo = 12,  // the file to add cannot be opened
    kWriteError = 14,
    kCreateError = 15,  // the archive cannot be opened for writing
    kBadParameters = 16,
};

ZipResult addToArchive(const std::string& zipPath, const std::string& filePath, int level);

}  // namespace qzip
