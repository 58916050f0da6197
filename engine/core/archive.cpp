// Output file names and the logs archive's last additions.
#include "engine/core/helpers.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

std::string Cdiagcore::getArchiveName(const char* outputDirectory, const std::string& fileName) {
    if (outputDirectory) return std::string(outputDirectory) + "\\" + fileName;
    const std::string temp = getTempFolder();
    const std::string zepFolder = temp + "zep\\";
    if (fs().createDirectory(zepFolder, temp) || sys().lastError() == err::kAlreadyExists) return zepFolder + fileName;
    return temp + fileName;
}

bool Cdiagcore::claimOutputFile(const std::string& path) {
    if (writtenFiles_.insert(path).second && fs().attributes(path) == attr::kInvalid) createdFiles_.insert(path);
    return createdFiles_.count(path) != 0;
}

std::string Cdiagcore::configuredFileProblem(const std::string& path, const std::string& folder) {
    const bool inFolder = path.compare(0, folder.size(), folder) == 0;
    const std::string name = inFolder ? path.substr(folder.size()) : path;
    std::string reason = inFolder ? fileNameProblem(name) : "it leads out of the log folder";
    // A file that someone else made (the main log, the configuration, a user's file) is neither
    // overwritten nor, at the end of the run, deleted.
    if (reason.empty() && !claimOutputFile(path))
        reason = "a file of that name was in the log folder before this run, which writes only files it creates";
    if (reason.empty()) return {};
    return "The file name \"" + name + "\" cannot be used: " + reason + ".";
}

bool Cdiagcore::archiveZepConfigAndLog() {
    const bool config = logsArchive.addFile(configFile, 0);
    // A main log whose last save failed is not the run's log: it is not archived.
    const bool log = !logSaveFailed_ && logsArchive.addFile(logFile, 0);
    logsArchive.settle();
    return config && log;
}

const char* Cdiagcore::getLogsArchiveLocation() { return logsArchiveFile.c_str(); }

bool Cdiagcore::logsArchiveExists() {
    if (logsArchiveFile.empty()) return false;
    const uint32_t attributes = fs().attributes(logsArchiveFile);
    return attributes != attr::kInvalid && !(attributes & attr::kDirectory);
}

const char* Cdiagcore::getSampArchiveLocation() { return sampArchiveFile.c_str(); }
