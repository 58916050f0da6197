/*
 * Wraps qzip's entry naming and the case key, and builds two kinds of path: countedFileName adds a
 * counter before the extension, and onDiskPath asks the file system for each part's spelling,
 * caching folders in the caller's map so later paths skip the searches.
 */
#include "engine/core/archive_names.h"

#include "platform/name_rules.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "qzip/entry_name.h"

namespace zep {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string archiveEntryName(const std::string& path) { return qzip::entryName(path).name; }

bool entryNameReplacesCharacters(const std::string& path) {
    // An ASCII path never needs a replacement, so the entry name is not computed for it.
    return !unicode::isAscii(path) && qzip::entryName(path).replaced;
}

std::string entryNameKey(const std::string& entryName) { return names::caseKey(entryName); }

std::string countedFileName(const std::string& fileName, unsigned n) {
    if (n <= 1) return fileName;
    const size_t dot = fileName.rfind('.');
    // A leading dot, as in ".profile", is no extension: the counter goes at the end, giving
    // ".profile(2)".
    const size_t split = dot == std::string::npos || dot == 0 ? fileName.size() : dot;
    return fileName.substr(0, split) + "(" + std::to_string(n) + ")" + fileName.substr(split);
}

std::string onDiskPath(const std::string& path, FolderSpellings& folders, bool lastPartSpelt) {
    const size_t root = qzip::pathRootLength(path);
    // The files of one folder come one after another: their folder is known as a whole.
    const size_t lastSeparator = path.find_last_of("\\/");
    // With the last part already spelt, a cached parent folder gives the whole result: its
    // spelling, then the separator and name as given.
    if (lastPartSpelt && lastSeparator != std::string::npos && lastSeparator > root) {
        if (auto known = folders.find(path.substr(0, lastSeparator)); known != folders.end())
            return known->second + path.substr(lastSeparator);
    }
    std::string given = path.substr(0, root);
    std::string spelt = given;
    // Only a root ending in ':' has its drive letter capitalised; any other root stays as given.
    if (spelt.size() >= 2 && spelt[spelt.size() - 1] == ':') spelt[spelt.size() - 2] = upperAscii(spelt[spelt.size() - 2]);
    size_t at = root;
    bool lookingUp = true;
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string part = path.substr(at, end - at);
        const bool last = end >= path.size();
        given += part;
        // After one part was not found, later parts are not looked up under its unconfirmed
        // spelling; wildcards, "." and ".." parts and empty parts are never searched.
        if (!lookingUp || part.empty() || part == "." || part == ".." || (last && lastPartSpelt) ||
            part.find_first_of("*?") != std::string::npos) {
            spelt += part;
        } else if (auto known = folders.find(given); known != folders.end()) {
            spelt = known->second;
        } else {
            FindData found;
            FileSystem::Search search = fs().findFirst(spelt + part, found);
            if (search && !found.name.empty()) {
                spelt += found.name;
                if (!last) folders[given] = spelt;
            } else {
                spelt += part;
                lookingUp = false;
            }
        }
        if (!last) {
            given += path[end];
            spelt += path[end];
        }
        at = end + 1;
    }
    return spelt;
}

}  // namespace zep
