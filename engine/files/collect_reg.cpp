// The "CollectReg" task: one registry key or value into a dump file, alone or shared with the
// tasks around it, archived by the last task of the file.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/helpers.h"
#include "engine/files/registry_dump.h"
#include "engine/files/registry_path.h"
#include "engine/zep.h"

using namespace zep;

TiXmlElement* Cdiagcore::collectRegRow(TiXmlElement* task, const char* outputDirectory) {
    const RegistryDumpFile file = chooseRegistryDumpFile(*task, regLogActive, regLogName);
    const std::string outputPath = getArchiveName(outputDirectory, file.name);
    return processTaskCollectReg(task->Attribute("reg"), task->Clone()->ToElement(), outputPath, file.first, file.last);
}

TiXmlElement* Cdiagcore::processTaskCollectReg(const char* registryKey, TiXmlElement* taskCopy,
                                               const std::string& outputPath, bool firstOfFile, bool lastOfFile) {
    std::unique_ptr<TiXmlElement> copy(taskCopy);
    if (!registryKey) {
        setErrorMessage(copy.get(), MessageId::RegistryKeyAttributeMissing);
        return copy.release();
    }
    const std::optional<std::string> path = expandEnvironment(outputPath.c_str());
    if (!path) {
        copy->SetAttribute("Error", "Could not create ouput file");
        return copy.release();
    }
    TiXmlElement* result =
        writeRegistryDump(registryKey, isWow64, *path, xmlEncoding, firstOfFile, lastOfFile, &progress.stopRequested);
    // A file that could not be written whole, or that a stop cut short, stays out of the archive.
    if (!lastOfFile || result->Attribute("OutputFileFailed")) return result;
    const char* error = result->Attribute("Error");
    if (error && std::string(error) == kRegistryDumpStopped) return result;
    if (!logsArchive.addFile(*path, 0)) {
        result->SetAttribute("Error", "Failed to archive");
        return result;
    }
    tempFiles.push_back(*path);
    archivedFiles.push_back(*path);
    result->SetAttribute("Success", "Registry data archived");
    return result;
}
