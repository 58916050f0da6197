// The "ListFiles" task: every file and directory that a path expression denotes, described.
#include <tinyxml.h>

#include <memory>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/files/enumeration.h"
#include "engine/files/file_details.h"
#include "engine/files/path_expression.h"
#include "engine/zep.h"

using namespace zep;

namespace {

constexpr int kInvalidRegistryOrVariable = 109;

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
    const std::string expression = resolveTaskPath(registryValue, path);
    if (expression.empty()) {
        setErrorMessage(copy.get(), kInvalidRegistryOrVariable);
        return copy.release();
    }
    std::string error;
    const std::vector<std::string> entries = enumeratePath(expression, error, true, progress.stopRequested, recursive);
    if (!error.empty()) {
        copy->SetAttribute("Error", error.c_str());
        return copy.release();
    }

    auto* result = new TiXmlElement("ListFiles");
    if (registryValue) result->SetAttribute("Reg", registryValue);
    if (path) result->SetAttribute("Dirname", path);
    result->SetAttribute("PathOnDisk", escapeControlChars(expression.c_str()).c_str());
    for (const std::string& entry : entries) {
        if (progress.stopRequested) break;
        bool isFile = false;
        std::string entryError;
        if (pathExists(entry, isFile, entryError))
            result->LinkEndChild(describeFile(entry, isFile, checksums, true, false));
        else
            result->LinkEndChild(missingEntry(entry, entryError));
    }
    return result;
}
