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
TiXmlElement* missingEntry(const std::string& entry, const std::string& error) {
    auto* element = new TiXmlElement("path");
    element->SetAttribute("name", escapeControlChars(entry.c_str()).c_str());
    element->SetAttribute("error", error.c_str());
    return element;
}

}  // namespace

TiXmlElement* Cdiagcore::processTaskListFiles(const char* registryValue, const char* path, bool recursive,
                                              bool checksums, TiXmlElement* taskCopy) {
    std::unique_ptr<TiXmlElement> copy(taskCopy);
    const auto found = findTaskEntries(registryValue, path, recursive, true, progress.stopRequested, *copy);
    if (!found) return copy.release();

    TiXmlElement* result = newTaskResult("ListFiles", registryValue, "Dirname", path, found->expression);
    for (const std::string& entry : found->entries) {
        if (progress.stopRequested) break;
        bool isFile = false;
        std::string entryError;
        if (pathExists(entry, isFile, entryError))
            result->LinkEndChild(describeFile(entry, isFile, checksums, true, false, &progress.stopRequested));
        else
            result->LinkEndChild(missingEntry(entry, entryError));
    }
    return result;
}
