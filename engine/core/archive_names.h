#pragma once
// Names of what goes into the logs archive: the entry a path becomes, the form of a path with
// the case each of its parts has on disk, and the names of copies that must not take an entry
// name already in use.
#include <string>
#include <unordered_map>

namespace zep {

// The entry name the zip library gives a file: its path without the drive or server part,
// with slashes, free of "." and ".." parts.
//   "C:\Temp\zep\zeplog.xml" -> "Temp/zep/zeplog.xml"; "\\srv\share\a\b.txt" -> "a/b.txt"
std::string archiveEntryName(const std::string& path);
// True when that entry name is not the path's own: a character that UTF-8 cannot hold (an
// unpaired surrogate) was replaced.
bool entryNameReplacesCharacters(const std::string& path);

// Two entry names that differ only in the case of their letters overwrite each other when the
// archive is unpacked on Windows: they are one name there (names::caseKey, over all of Unicode).
std::string entryNameKey(const std::string& entryName);

// A file name with a counter before its extension, for the n-th file of that name (n from 2):
//   ("note.txt", 2) -> "note(2).txt"; ("README", 3) -> "README(3)"; (name, 1) -> name
std::string countedFileName(const std::string& fileName, unsigned n);

// The path with every part spelt as the folder that holds it spells it (long names for short
// 8.3 ones, the case on disk), the drive letter in capitals. Parts that cannot be looked up,
// and all after them, stay as given. folders: spellings of folders found before, reused. A
// search for one name costs about as much as opening the file, so a last part that a directory
// search has just given (lastPartSpelt) is taken as it is.
using FolderSpellings = std::unordered_map<std::string, std::string>;  // folder as given -> on disk
std::string onDiskPath(const std::string& path, FolderSpellings& folders, bool lastPartSpelt = false);

}  // namespace zep
