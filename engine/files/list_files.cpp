// The "ListFiles" task: every file and directory that a path expression denotes, described.
#include <tinyxml.h>

#include <memory>

#include "engine/core/log_text.h"
#include "engine/files/enumeration.h"
#include "engine/files/file_details.h"
#include "engine/files/file_task_entries.h"
#include "engine/zep.h"

using namespace zep;

namespace {

// An entry that is gone by the time its turn comes.
OwnedElement missingEntry(const std::string& entry, const std::string& error) {
    // Lower-case "path", "name" and "error", unlike the "File" or "Dir" element that describeFile
    // builds.
    auto element = std::make_unique<TiXmlElement>("path");
    element->SetAttribute("name", escapeControlChars(entry.c_str()).c_str());
    element->SetAttribute("error", error.c_str());
    return element;
}

}  // namespace

OwnedElement Cdiagcore::processTaskListFiles(const char* registryValue, const char* path, bool recursive,
                                             bool checksums, OwnedElement taskCopy) {
    // Directories are listed as well. On failure, the task copy, which now carries the error, is
    // the whole result.
    const auto found = findTaskEntries(registryValue, path, recursive, true, progress.stopRequested, *taskCopy);
    if (!found) return taskCopy;

    OwnedElement result = newTaskResult("ListFiles", registryValue, "Dirname", path, found->expression);
    for (const std::string& entry : found->entries) {
        // Entries after a stop are left out, but the links not followed are still appended below.
        if (progress.stopRequested) break;
        bool isFile = false;
        std::string entryError;
        // An entry is checked again because it may have vanished since the listing. The file
        // version is always asked for, and names are never marked as truncated.
        if (pathExists(entry, isFile, entryError))
            appendChild(*result, describeFile(entry, isFile, checksums, true, false, &progress.stopRequested));
        else
            appendChild(*result, missingEntry(entry, entryError));
    }
    appendUnfollowedLinks(*result, found->unfollowed);
    return result;
}
