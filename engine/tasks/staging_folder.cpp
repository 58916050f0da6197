/*
 * Maps each output path to a file of the same name in a staging folder that the first request
 * creates beside the outputs and hides as a private entry; the destructor removes the folder.
 */
#include "engine/tasks/staging_folder.h"

#include "engine/core/output_file.h"
#include "platform/platform.h"

namespace zep {
namespace {

const char kStagingName[] = "zep-staging";

// The folder part of path with its backslash, and the name after it.
std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }
// With no backslash, npos + 1 wraps to 0, so "a.txt" has the name "a.txt" and an empty folder.
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

}  // namespace

StagingFolder::~StagingFolder() {
    if (!path_.empty()) fs().removeDirectory(path_);
}

std::optional<std::string> StagingFolder::pathFor(const std::string& finalPath) {
    const std::string folder = folderOf(finalPath);
    if (folder.empty()) return std::nullopt;
    if (parent_.empty()) {
        parent_ = folder;
        if (const std::optional<std::string> made = createNewFolderNamed(parent_ + kStagingName)) {
            path_ = *made + "\\";
            unlisted_ = PrivateEntry(parent_, nameOf(*made));
        }
    }
    if (path_.empty() || folder != parent_) return std::nullopt;
    return path_ + nameOf(finalPath);
}

}  // namespace zep
