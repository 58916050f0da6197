// The log folder of a run: one look for the run and its plan, before anything is made, then
// the making of what is missing.
#include "engine/core/log_folder.h"

#include <optional>

#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/core/system_error_text.h"
#include "platform/platform.h"
#include "qzip/entry_name.h"

namespace zep {
namespace {

const char* const kNoLocalDirectory = "Could not create log directory.\n";
const char* const kNoPermission = "You don't have write permissions\n";
const char* const kNoNetworkDirectory = "Could not create log directory on network location.\n";
// "persmissions": the text the system has always written, kept as it is.
const char* const kNotWritable =
    "Temp folder doesn't have write persmissions. Please specify a different location using the zepcli.exe "
    "-logdir=\"path\" command \n";
const char* const kLogDirectoryUnusable = "The log directory cannot be used: ";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string withoutEndSeparator(std::string path) {
    while (!path.empty() && isSeparator(path.back())) path.pop_back();
    return path;
}

// A drive letter, a colon and a separator, or a network or "\\?\" path.
bool isFullPath(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && isSeparator(path[2]);
    return drive || (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
}

bool isNetworkPath(const std::string& path) {
    if (path.rfind("\\\\?\\", 0) == 0) return path.compare(4, 4, "UNC\\") == 0;
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

// Where a folder that exists leads when it is a junction or symbolic link (or another kind of
// link the attributes do not show: its path with links followed is not its folder's and its
// name); empty when it is a plain folder.
std::string whereFolderLeads(const std::string& folder) {
    const uint32_t attributes = fs().attributes(folder);
    std::string leadsTo;
    if (!fs().finalPath(folder, leadsTo))
        return attributes != attr::kInvalid && (attributes & attr::kReparsePoint) ? "a place that cannot be reached" : "";
    if (attributes & attr::kReparsePoint) return leadsTo;
    const size_t cut = folder.find_last_of("\\/");
    std::string parent;
    FindData found;
    FileSystem::Search search = fs().findFirst(folder, found);
    if (cut == std::string::npos || !search || !fs().finalPath(folder.substr(0, cut + 1), parent)) return {};
    const std::string expected = withoutEndSeparator(parent) + "\\" + found.name;
    return equalsIgnoringCase(expected, withoutEndSeparator(leadsTo).c_str()) ? "" : leadsTo;
}

std::string unusable(const LogFolder& folder, const std::string& reason) {
    return "The log folder " + folder.directory + " cannot be used: " + reason + "\n";
}

// "C:\a\b\" -> "C:\a", "C:\a\b" (the root and the folder's own end left out).
std::vector<std::string> levelsOf(const std::string& directory) {
    std::vector<std::string> levels;
    const size_t root = qzip::pathRootLength(directory);
    for (size_t p = root + 1; p < directory.size(); ++p)
        if (isSeparator(directory[p])) levels.push_back(directory.substr(0, p));
    return levels;
}

// The parts below the root: a part that ends in a dot or a blank names another folder than
// the one written, since the system drops them.
std::string namingProblem(const LogFolder& folder) {
    for (const std::string& level : levelsOf(folder.directory)) {
        const std::string name = level.substr(level.find_last_of("\\/") + 1);
        if (name.back() == '.' || name.back() == ' ')
            return unusable(folder, "the folder name \"" + name + "\" ends in a dot or a blank, which the system drops");
    }
    return {};
}

// The drive or share, then each level: what exists must be a folder; what is missing from the
// first missing level on is noted to be made.
std::string diskProblem(LogFolder& folder) {
    const size_t rootLength = qzip::pathRootLength(folder.directory);
    const std::string root = folder.directory.substr(0, rootLength) + "\\";
    if (fs().attributes(root) == attr::kInvalid) {
        const std::string what = folder.network ? "the network share " : "the drive ";
        return unusable(folder, what + withoutEndSeparator(root) + " cannot be reached (" +
                                    systemErrorText(sys().lastError()) + ")");
    }
    uint32_t missingError = 0;
    for (const std::string& level : levelsOf(folder.directory)) {
        if (!folder.missing.empty()) {
            folder.missing.push_back(level);
            continue;
        }
        const uint32_t attributes = fs().attributes(level);
        if (attributes == attr::kInvalid) {
            missingError = sys().lastError();
            if (missingError != err::kFileNotFound && missingError != err::kPathNotFound)
                return unusable(folder, level + " cannot be read (" + systemErrorText(missingError) + ")");
            folder.missing.push_back(level);
        } else if (!(attributes & attr::kDirectory)) {
            return unusable(folder, level + " is a file, not a folder");
        }
    }
    // A network folder is made on its own, below a folder that exists.
    if (folder.network && folder.missing.size() > 1)
        return kNoNetworkDirectory + folder.missing.front() + ": " + systemErrorText(missingError) + "\n";
    return {};
}

// Removes the levels made, the deepest first.
void removeLevels(const std::vector<std::string>& made) {
    for (auto level = made.rbegin(); level != made.rend(); ++level) fs().removeDirectory(*level);
}

// A folder that the run makes inside the log folder and removes again. A folder of that name
// that was there before is left alone.
bool takesSubdirectory(const std::string& directory, uint32_t& error) {
    const std::string probe = directory + "test";
    if (fs().createDirectory(probe)) {
        fs().removeDirectory(probe);
        return true;
    }
    error = sys().lastError();
    return error == err::kAlreadyExists;
}

}  // namespace

std::string fullPathOf(const std::string& path, const std::string& currentDirectory) {
    std::string p = path;
    if (p.rfind("\\\\?\\", 0) == 0) return p.size() > 7 ? withoutEndSeparator(p) : p;
    for (char& c : p)
        if (c == '/') c = '\\';
    std::string root;
    std::string rest;
    const std::string current = currentDirectory.empty() ? "C:\\" : currentDirectory;
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        const size_t length = qzip::pathRootLength(p);
        root = p.substr(0, length);
        rest = p.substr(length);
    } else if (p.size() >= 2 && p[1] == ':') {
        root = p.substr(0, 2);
        rest = p.substr(2);
        // "C:x" is relative to the current folder when that is on the same drive.
        if (rest.empty() || rest[0] != '\\') {
            const bool sameDrive = current.size() >= 2 && current[1] == ':' &&
                                   equalsIgnoringCase(current.substr(0, 1), p.substr(0, 1).c_str());
            rest = (sameDrive ? current.substr(2) : std::string()) + "\\" + rest;
        }
    } else {
        const size_t length = qzip::pathRootLength(current);
        root = current.substr(0, length);
        rest = p.size() >= 1 && p[0] == '\\' ? p : current.substr(length) + "\\" + p;
    }
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('\\', at);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string full = root;
    for (const std::string& part : parts) full += "\\" + part;
    return parts.empty() && root.size() == 2 ? full + "\\" : full;
}

bool checkLogFolder(const char* given, LogFolder& folder, std::string& message) {
    folder = LogFolder();
    std::optional<std::string> expanded;
    if (given && *given) {
        expanded = expandEnvironment(given);
        if (!expanded) {
            message = std::string(kLogDirectoryUnusable) + "it is longer than the " +
                      std::to_string(kLongestExpansion) + " characters the system expands.\n";
            return false;
        }
    }
    const bool byFullPath = expanded && isFullPath(*expanded);
    if (expanded && !expanded->empty()) {
        std::string current;
        if (!sys().currentDirectory(current)) current.clear();
        folder.given = withoutEndSeparator(fullPathOf(*expanded, current));
        // The main log is the longest name the run places there before the archive's.
        const std::string tooLong = pathTooLong(folder.given + "\\zeplog.xml");
        if (!tooLong.empty()) {
            message = kLogDirectoryUnusable + tooLong + "\n";
            return false;
        }
        folder.directory = folder.given + "\\";
        folder.mainLogFolder = folder.directory;
    } else {
        folder.mainLogFolder = getTempFolder();
        folder.directory = folder.mainLogFolder + "zep\\";
    }
    folder.network = isNetworkPath(folder.directory);
    message = namingProblem(folder);
    if (message.empty()) message = diskProblem(folder);
    if (!message.empty()) return false;
    if (!folder.missing.empty() || levelsOf(folder.directory).empty()) return true;
    const std::string leadsTo = whereFolderLeads(withoutEndSeparator(folder.directory));
    if (leadsTo.empty()) return true;
    if (byFullPath) {
        folder.leadsTo = leadsTo;
        return true;
    }
    message = unusable(folder, "it is a junction or symbolic link to " + leadsTo +
                                   ", and a run writes through a link only into a folder that -logdir gives by its "
                                   "full path");
    return false;
}

std::string makeLogFolder(const LogFolder& folder) {
    std::vector<std::string> made;
    for (const std::string& level : folder.missing) {
        if (!fs().createDirectory(level)) {
            const uint32_t error = sys().lastError();
            removeLevels(made);
            std::string message = folder.network ? kNoNetworkDirectory : kNoLocalDirectory;
            if (!folder.network && error == err::kAccessDenied) message += kNoPermission;
            return message + level + ": " + systemErrorText(error) + "\n";
        }
        made.push_back(level);
        const std::string leadsTo = whereFolderLeads(level);
        if (!leadsTo.empty()) {
            // Not the folder this run made: it is not the run's to remove.
            made.pop_back();
            removeLevels(made);
            return unusable(folder, level + " became a link to " + leadsTo + " while the run made it");
        }
    }
    uint32_t error = 0;
    if (!takesSubdirectory(folder.directory, error)) {
        removeLevels(made);
        return kNotWritable + folder.directory + "test: " + systemErrorText(error) + "\n";
    }
    return {};
}

bool enoughSpaceFor(const std::string& directory) {
    const std::string volume = directory.substr(0, qzip::pathRootLength(directory)) + "\\";
    uint64_t freeBytes = 0;
    if (!fs().diskFreeBytes(volume, freeBytes)) return true;  // no answer: the run goes on
    return freeBytes / 1048576 >= kMinimumFreeMegabytes;
}

}  // namespace zep
