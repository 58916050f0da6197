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
