#pragma once
// The log folder of a run as the run and its plan both see it before anything is made: the
// given folder as a full path, the levels that are missing, where the folder leads, and why a
// run could not use it. The run then makes what is missing; the plan only reports.
#include <string>
#include <vector>

namespace zep {

// A full path of a path given relative to the current folder: "/" read as "\", "." and ".."
// parts and doubled separators taken away, no separator at the end (a drive's root keeps its
// own). Parts that end in a dot or a blank are kept as written. A "\\?\" path is taken as it is.
//   ("out", "C:\Users\a") -> "C:\Users\a\out"      ("..\x", "C:\Users\a") -> "C:\Users\x"
//   ("\x", "C:\Users\a")  -> "C:\x"                 ("D:x", "C:\Users\a")  -> "D:\x"
//   ("C:x", "C:\Users\a") -> "C:\Users\a\x"         ("C:\a\.\b\", "")      -> "C:\a\b"
std::string fullPathOf(const std::string& path, const std::string& currentDirectory);

struct LogFolder {
    // Where the main log lies, ending in a backslash: the folder itself, or the temporary folder
    // when none was given.
    std::string mainLogFolder;
    // The folder every other file of the run goes into, ending in a backslash.
    std::string directory;
    // The given folder as the tasks name it (a full path without the backslash at its end);
    // empty when none was given.
    std::string given;
    bool network = false;
    // The levels of directory that do not exist yet, from the top, each without a backslash at
    // its end: the run makes them in this order.
    std::vector<std::string> missing;
    // Where the folder leads when it is a junction or symbolic link that a run may use (given
    // by its full path); empty when it is no link.
    std::string leadsTo;
};

// Looks at the folder that a run with this log directory would use (null or empty: "zep" in
// the temporary folder, the main log in the temporary folder itself), reading only: the text
// with environment references expanded, made a full path, then each level from the drive or
// network share down. False, with the reason as one or more lines each ending in "\n", when a
// run could not use it: a text too long, a part that ends in a dot or a blank (which the system
// drops), a drive or share that cannot be reached, a file where a folder should be, a level
// that cannot be read, a missing folder above a network folder, or a folder that is a junction
// or symbolic link and was not given by its full path. Throws TempFolderError without a
// temporary folder.
bool checkLogFolder(const char* given, LogFolder& folder, std::string& message);

// Makes the missing levels in order and tests that the folder takes a new folder. A level made
// must be a plain folder where it was made, not a link someone put there meanwhile. On failure
// the levels made are removed again and the reason is returned (lines ending in "\n"); empty
// when the folder is ready.
std::string makeLogFolder(const LogFolder& folder);

// Whether the drive of the folder (ending in a backslash) has the free space a run needs; true
// when the system gives no answer.
bool enoughSpaceFor(const std::string& directory);

}  // namespace zep
