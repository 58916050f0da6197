#pragma once
// The name under which a file is stored: its full path without the drive or server part,
// with slashes, relative, free of "." and ".." components, and in UTF-8 when it is not ASCII.
#include <cstddef>
#include <string>

namespace qzip {

struct EntryName {
    std::string name;   // empty when the path names no file
    bool utf8 = false;  // the name is not ASCII: it is stored in UTF-8 with the zip's UTF-8 flag
    bool replaced = false;  // a character that UTF-8 cannot hold was replaced
};

// "C:\Temp\zep\zeplog.xml" -> "Temp/zep/zeplog.xml"; "\\srv\share\a\b.txt" -> "a/b.txt".
// A Windows name may hold an unpaired surrogate, which no well-formed UTF-8 holds: readers refuse
// an archive with such a name, so it becomes U+FFFD there.
// The engine names the entries it expects with this same function.
EntryName entryName(const std::string& path);

// A name given for an entry, in UTF-8 with slashes, as entryName would store it: unpaired
// surrogates replaced, the UTF-8 flag set when it is not ASCII.
EntryName givenEntryName(const std::string& name);

// The length of a Windows path's root, the part an entry name leaves out:
//   "C:\a" -> 2 ("C:"); "\\srv\share\a" -> 11; "\\?\C:\a" -> 6; "\\?\UNC\srv\share\a" -> 17; "a\b" -> 0
size_t pathRootLength(const std::string& path);

}  // namespace qzip
