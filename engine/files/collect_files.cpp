// The "CollectFiles" task: the files that a path expression denotes, described and put into the
// logs archive, cut to a size limit and left out when older than the task's age.
#include <tinyxml.h>

#include <memory>

#include "engine/files/file_age.h"
#include "engine/files/file_details.h"
#include "engine/files/file_task_attributes.h"
#include "engine/files/file_task_entries.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

const char kTooOld[] = "Not archived - too old";
const char kArchived[] = "Archive successful";
const char kArchiveFailed[] = "Failed to archive";

}  // namespace

TiXmlElement* Cdiagcore::processTaskCollectFiles(const char* registryValue, const char* path, bool recursive,
                                                 bool checksums, TiXmlElement* taskCopy, uint32_t sizeLimit,
                                                 bool noTruncate, int32_t age) {
    std::unique_ptr<TiXmlElement> copy(taskCopy);
    const auto task = findTaskEntries(registryValue, path, recursive, false, progress.stopRequested, *copy);
    if (!task) return copy.release();

    TiXmlElement* result = newTaskResult("CollectFiles", registryValue, "Path", path, task->expression);
    for (const std::string& entry : task->entries) {
        if (progress.stopRequested) break;
        FindData details;
        if (!lookUpEntry(entry, details)) continue;  // gone since the listing

        const uint32_t cut = collectedCutSize(details.size, sizeLimit, maxFileSize, noTruncate);
        TiXmlElement* child = describeFile(entry, true, checksums, true, cut != 0, &progress.stopRequested);
        result->LinkEndChild(child);
        if (age > 0 && fileAgeInDays(fileTimeOf(sys().utcNow()), details.lastWriteTime) > age) {
            child->SetAttribute("Status", kTooOld);
            continue;
        }
        if (logsArchive.addFile(entry, cut)) {
            child->SetAttribute("Status", kArchived);
            archivedFiles.push_back(entry);
        } else {
            child->SetAttribute("Error", kArchiveFailed);
        }
    }
    if (!task->entries.empty() && filesChanged) filesChanged(filesChangedContext);
    return result;
}
