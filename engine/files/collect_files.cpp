// The "CollectFiles" task: the files that a path expression denotes, described and put into the
// logs archive, cut to a size limit and left out when older than the task's age.
#include <tinyxml.h>

#include <memory>
#include <optional>

#include "engine/core/log_text.h"
#include "engine/core/helpers.h"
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

OwnedElement Cdiagcore::processTaskCollectFiles(const char* registryValue, const char* path, bool recursive,
                                                bool checksums, OwnedElement taskCopy, uint64_t sizeLimit,
                                                bool noTruncate, int32_t age) {
    const auto task = findTaskEntries(registryValue, path, recursive, false, progress.stopRequested, *taskCopy);
    if (!task) return taskCopy;

    OwnedElement result = newTaskResult("CollectFiles", registryValue, "Path", path, task->expression);
    for (const std::string& entry : task->entries) {
        if (progress.stopRequested) break;
        FindData details;
        if (!lookUpEntry(entry, details)) continue;  // gone since the listing
        if (!task->unlisted.count(entry)) details.name = entry.substr(entry.find_last_of('\\') + 1);

        const uint64_t cut = collectedCutSize(details.size, sizeLimit, maxFileSize, noTruncate);
        if (age > 0 && fileAgeInDays(fileTimeOf(sys().utcNow()), details.lastWriteTime) > age) {
            TiXmlElement* child =
                appendChild(*result, describeFile(entry, true, checksums, true, cut != 0, &progress.stopRequested,
                                                  nullptr, &details));
            child->SetAttribute("Status", kTooOld);
            continue;
        }
        // The child tells what the archive holds, which may be more than this task asked for
        // when an earlier task archived the whole file. The file is read once: the digest is
        // that of the bytes the archive took, as the library read them.
        ContentDigest content(checksums);
        const ArchiveAddition added = logsArchive.add(
            entry, cut, true, [&content](const char* bytes, size_t count) { content.update(bytes, count); }, &details);
        std::optional<FileContent> known;
        if (added.shown) known = content.finish();
        TiXmlElement* child = appendChild(*result, describeFile(entry, true, checksums, true,
                                                                added.added ? added.cut : cut != 0,
                                                                &progress.stopRequested, known ? &*known : nullptr,
                                                                &details));
        if (added.added) {
            nameArchiveEntry(*child, added);
            child->SetAttribute("Status", kArchived);
            archivedFiles.push_back(entry);
        } else {
            child->SetAttribute("Error", failedToArchive(kArchiveFailed, added).c_str());
        }
    }
    appendUnfollowedLinks(*result, task->unfollowed);
    if (!task->entries.empty() && filesChanged) filesChanged(filesChangedContext);
    return result;
}
