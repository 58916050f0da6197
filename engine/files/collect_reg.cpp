// The "CollectReg" task: one registry key or value into a dump file, alone or shared with the
// tasks around it, archived by the last task of the file.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/archive_names.h"
#include "engine/core/helpers.h"
#include "engine/files/registry_dump.h"
#include "engine/files/registry_path.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

// Counted names tried for a dump of a key before giving up.
constexpr unsigned kMostDumpNames = 10000;

}  // namespace

OwnedElement Cdiagcore::collectRegRow(const TiXmlElement& task, const char* outputDirectory) {
    RegistryDumpFile file = chooseRegistryDumpFile(task, regLogActive, regLogName);
    if (file.first) {
        // A dump file that an earlier task archived is never written over, whether its key was
        // the same or only its name once unusable characters were replaced: the archive holds
        // the earlier one under that name, so a later one takes a counter.
        file.name = unusedFileName(file.name, dumpFileNames_);
        if (regLogActive) regLogName = file.name;  // the tasks that share the file follow it
    }
    const char* reg = task.Attribute("reg");
    if (!file.shared && reg) {
        // The name is a file name already, its references expanded: it is not expanded again.
        // Nor does it take the name of a file that was in the folder before (or that this run
        // left there unarchived): the next counted name is free.
        for (unsigned n = 1; n <= kMostDumpNames; ++n) {
            const std::string name = countedFileName(file.name, n);
            const std::string path = getArchiveName(outputDirectory, name);
            if (dumpFileNames_.count(entryNameKey(name)) || fs().attributes(path) != attr::kInvalid) continue;
            claimOutputFile(path);
            return dumpRegistryTask(reg, path, true, true);
        }
        OwnedElement copy = cloneElement(task);
        copy->SetAttribute("Error", "Every name of this registry dump is taken in the log folder.");
        return copy;
    }
    const std::string outputPath = getArchiveName(outputDirectory, file.name);
    if (file.shared) {
        // A name from "reglog" is checked by the first task of its file, and what was found
        // holds for every task that shares the file.
        if (file.first) {
            const std::optional<std::string> path = expandEnvironment(outputPath.c_str());
            const std::optional<std::string> folder = expandEnvironment(getArchiveName(outputDirectory, "").c_str());
            regLogProblem_ = path && folder ? configuredFileProblem(*path, *folder) : std::string();
        }
        if (!regLogProblem_.empty()) {
            OwnedElement copy = cloneElement(task);
            copy->SetAttribute("Error", regLogProblem_.c_str());
            return copy;
        }
    }
    return processTaskCollectReg(task.Attribute("reg"), cloneElement(task), outputPath, file.first, file.last);
}

OwnedElement Cdiagcore::processTaskCollectReg(const char* registryKey, OwnedElement taskCopy,
                                              const std::string& outputPath, bool firstOfFile, bool lastOfFile) {
    if (!registryKey) {
        setErrorMessage(taskCopy.get(), MessageId::RegistryKeyAttributeMissing);
        return taskCopy;
    }
    const std::optional<std::string> path = expandEnvironment(outputPath.c_str());
    if (!path) {
        taskCopy->SetAttribute("Error", kOutputPathFailed);
        return taskCopy;
    }
    if (firstOfFile) claimOutputFile(*path);
    return dumpRegistryTask(registryKey, *path, firstOfFile, lastOfFile);
}

OwnedElement Cdiagcore::dumpRegistryTask(const char* registryKey, const std::string& path, bool firstOfFile,
                                         bool lastOfFile) {
    OwnedElement result =
        writeRegistryDump(registryKey, isWow64, path, xmlEncoding, firstOfFile, lastOfFile, &progress.stopRequested);
    // A file that could not be written whole, or that a stop cut short, stays out of the archive.
    if (!lastOfFile || result->Attribute("OutputFileFailed")) return result;
    const char* error = result->Attribute("Error");
    if (error && std::string(error) == kRegistryDumpStopped) return result;
    const ArchiveAddition added = logsArchive.addOutput(path);
    if (!added.added) {
        result->SetAttribute("Error", failedToArchive("Failed to archive", added));
        return result;
    }
    nameArchiveEntry(*result, added);
    dumpFileNames_.insert(entryNameKey(path.substr(path.find_last_of("\\/") + 1)));
    tempFiles.push_back(path);
    archivedFiles.push_back(path);
    result->SetAttribute("Success", "Registry data archived");
    return result;
}
