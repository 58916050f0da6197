// The "CollectFiles" task: the files that a path expression denotes, described and put into the
// logs archive, cut to a size limit and left out when older than the task's age.
#include <tinyxml.h>

#include <memory>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/files/enumeration.h"
#include "engine/files/file_age.h"
#include "engine/files/file_details.h"
#include "engine/files/path_expression.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

constexpr int kInvalidRegistryOrVariable = 109;
const char kTooOld[] = "Not archived - too old";
const char kArchived[] = "Archive successful";
const char kArchiveFailed[] = "Failed to archive";

// The size the archive cuts a file to, 0 for the whole file. The task's limit wins only for
// files above it; a file within it is still cut to the configuration's limit when above that.
uint32_t cutSize(uint64_t size, uint32_t taskLimit, uint32_t configLimit, bool noTruncate) {
    if (noTruncate) return 0;
    if (taskLimit != 0 && size > taskLimit) return taskLimit;
    if (configLimit != 0 && size > configLimit) return configLimit;
    return 0;
}

}  // namespace

TiXmlElement* Cdiagcore::processTaskCollectFiles(const char* registryValue, const char* path, bool recursive,
                                                 bool checksums, TiXmlElement* taskCopy, uint32_t sizeLimit,
                                                 bool noTruncate, int32_t age) {
    std::unique_ptr<TiXmlElement> copy(taskCopy);
    const std::string expression = resolveTaskPath(registryValue, path);
    if (expression.empty()) {
        setErrorMessage(copy.get(), kInvalidRegistryOrVariable);
        return copy.release();
    }
    std::string error;
    const std::vector<std::string> entries =
        enumeratePath(expression, error, false, progress.stopRequested, recursive);
    if (!error.empty()) {
        copy->SetAttribute("Error", error.c_str());
        return copy.release();
    }

    auto* result = new TiXmlElement("CollectFiles");
    if (registryValue) result->SetAttribute("Reg", registryValue);
    if (path) result->SetAttribute("Path", path);
    result->SetAttribute("PathOnDisk", escapeControlChars(expression.c_str()).c_str());
    for (const std::string& entry : entries) {
        if (progress.stopRequested) break;
        FindData found;
        if (!lookUpEntry(entry, found)) continue;  // gone since the listing

        const uint32_t cut = cutSize(found.size, sizeLimit, maxFileSize, noTruncate);
        TiXmlElement* child = describeFile(entry, true, checksums, true, cut != 0);
        result->LinkEndChild(child);
        if (age > 0 && fileAgeInDays(fileTimeOf(sys().utcNow()), found.lastWriteTime) > age) {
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
    if (!entries.empty() && filesChanged) filesChanged(filesChangedContext);
    return result;
}
