#pragma once
// The expansion of a path expression into the sorted list of existing paths it denotes. The
// functions have no effect beyond reading the file system, so that a listing can be planned or
// checked without running a task.
#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace zep {

// A folder that a recursive walk found but did not enter, since it leads back into a folder the
// walk is already inside (a link to itself or to a folder above it).
struct UnfollowedLink {
    std::string path;    // as found, with a trailing backslash
    std::string sameAs;  // the folder it leads to, as the walk entered it
};

// Whether path exists (its attributes can be read). isFile: anything but a directory. On
// failure error becomes text 117 with the platform's error code.
bool pathExists(const std::string& path, bool& isFile, std::string& error);

// True when base is an existing directory; an existing file sets isFile and gives false.
// Errors: text 104 for an empty base, text 105 followed by the text of pathExists.
bool checkBaseDirectory(const std::string& base, bool& isFile, std::string& error);

// Names of the plain files that directory\prefix+remainder matches, in the search's order.
std::vector<std::string> listFiles(const std::string& directory, const std::string& remainder,
                                   const std::string& prefix);

// Directories below directory whose name begins with prefix and whose path ends with suffix,
// each with a trailing backslash; see the algorithm in enumeration.cpp. Once stop (when given)
// is set, no further folder is searched. A folder that leads back into one the walk is inside is
// neither listed nor entered; it is added to unfollowed when given.
std::vector<std::string> listDirectories(const std::string& directory, const std::string& prefix,
                                         const std::string& suffix, bool recursive,
                                         const std::atomic<bool>* stop = nullptr,
                                         std::vector<UnfollowedLink>* unfollowed = nullptr);

// Every existing path that expression denotes: files as directory plus name, and, when asked
// for, directories (found ones with a trailing backslash, the base as written). Sorted byte by
// byte without duplicates; when stop is set during the walk, the entries found so far, unsorted.
// error receives the reason when the base is unusable; unfollowed, when given, the folders that the
// walk did not enter because they lead back into a folder it is inside; unlisted, when given, the
// entries that are a file named by the expression itself, spelt as written there. Every other
// entry ends in a name as a directory search gave it, spelt as its folder spells it.
std::vector<std::string> enumeratePath(const std::string& expression, std::string& error, bool includeDirectories,
                                       const std::atomic<bool>& stop, bool recursive,
                                       std::vector<UnfollowedLink>* unfollowed = nullptr,
                                       std::set<std::string>* unlisted = nullptr);

}  // namespace zep
