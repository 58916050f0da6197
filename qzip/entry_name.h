#pragma once
// The name under which a file is stored: its full path without the drive or server part,
// with slashes, relative, free of "." and ".." components, and in UTF-8 when it is not ASCII.
#include <string>

namespace qzip {

struct EntryName {
    std::string name;   // empty when the path names no file
    bool utf8 = false;  // the name was converted from the ANSI code page to UTF-8
};

// "C:\Temp\zep\zeplog.xml" -> "Temp/zep/zeplog.xml"; "\\srv\share\a\b.txt" -> "a/b.txt".
EntryName entryName(const std::string& path);

}  // namespace qzip
