#pragma once
// The name under which a file is stored: its full path without the drive or server part,
// with slashes, relative, free of "." and ".." components, and in UTF-8 when it is not ASCII.
#include <cstddef>
#include <string>

namespace qzip {

struct EntryName {
    std::string name;   // empty when the path names no file
    bool utf8 = false;  // the name is not ASCII: it is stored in UTF-8 with the zip's UTF-8 flag
};

// "C:\Temp\zep\zeplog.xml" -> "Temp/zep/zeplog.xml"; "\\srv\share\a\b.txt" -> "a/b.txt".
// The engine names the entries it expects with this same function.
EntryName entryName(const std::string& path);

// The length of a Windows path's root, the part an entry name leaves out:
//   "C:\a" -> 2 ("C:"); "\\srv\share\a" -> 11; "\\?\C:\a" -> 6; "\\?\UNC\srv\share\a" -> 17; "a\b" -> 0
size_t pathRootLength(const std::string& path);

}  // namespace qzip
