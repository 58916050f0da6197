#include "engine/core/archive_names.h"

#include <vector>

#include "platform/platform.h"

namespace zep {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the root: "\\?\C:", "\\?\UNC\srv\share", "\\srv\share" or "C:".
size_t rootLength(const std::string& p) {
    size_t at = 0;
    if (p.rfind("\\\\?\\", 0) == 0 || p.rfind("//?/", 0) == 0) {
        at = 4;
        if (p.compare(4, 4, "UNC\\") == 0 || p.compare(4, 4, "UNC/") == 0) {
            at = 8;  // the server name follows
        } else {
            return p.size() >= at + 2 && p[at + 1] == ':' ? at + 2 : at;
        }
    } else if (p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1])) {
        at = 2;
    } else {
        return p.size() >= 2 && p[1] == ':' ? 2 : 0;
    }
    for (int part = 0; part < 2; ++part) {  // server and share
        while (at < p.size() && !isSeparator(p[at])) ++at;
        if (part == 0 && at < p.size()) ++at;
    }
    return at;
}

// The parts after the root, split at separators; a trail byte of a double-byte character
// that has the value of a backslash stays in its part.
std::vector<std::string> partsAfterRoot(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = rootLength(path); i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            parts.push_back(part);
            part.clear();
            continue;
        }
        part += path[i];
        if (sys().isDbcsLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size()) part += path[++i];
    }
    parts.push_back(part);
    return parts;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string archiveEntryName(const std::string& path) {
    std::vector<std::string> kept;
    for (const std::string& part : partsAfterRoot(path)) {
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
    }
    std::string name;
    for (const std::string& part : kept) name += (name.empty() ? "" : "/") + part;
    return name;
}

std::string entryNameKey(const std::string& entryName) {
    std::string key = entryName;
    for (char& c : key) c = upperAscii(c);
    return key;
}

std::string countedFileName(const std::string& fileName, unsigned n) {
    if (n <= 1) return fileName;
    const size_t dot = fileName.rfind('.');
    const size_t split = dot == std::string::npos || dot == 0 ? fileName.size() : dot;
    return fileName.substr(0, split) + "(" + std::to_string(n) + ")" + fileName.substr(split);
}

std::string onDiskPath(const std::string& path, std::map<std::string, std::string>& folders) {
    const size_t root = rootLength(path);
    std::string given = path.substr(0, root);
    std::string spelt = given;
    if (spelt.size() >= 2 && spelt[spelt.size() - 1] == ':') spelt[spelt.size() - 2] = upperAscii(spelt[spelt.size() - 2]);
    size_t at = root;
    bool lookingUp = true;
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !isSeparator(path[end])) {
            if (sys().isDbcsLeadByte(static_cast<uint8_t>(path[end])) && end + 1 < path.size()) ++end;
            ++end;
        }
        const std::string part = path.substr(at, end - at);
        const bool last = end >= path.size();
        given += part;
        if (!lookingUp || part.empty() || part == "." || part == ".." ||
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
