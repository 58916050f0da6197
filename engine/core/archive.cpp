// Output file names and the logs archive's last additions.
#include <tinyxml.h>

#include <cstring>
#include <memory>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/core/redaction_names.h"
#include "engine/redact/redactor.h"
#include "engine/zep.h"
#include "platform/file_io.h"
#include "platform/new_file.h"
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
    // A loss found by the last additions goes into the log before it is archived.
    if (recordArchiveLoss()) saveLogFile();
    // A main log whose last save failed is not the run's log: it is not archived.
    const bool log = !logSaveFailed_ && logsArchive.addFile(logFile, 0);
    logsArchive.settle();
    logsArchive.letGo();
    writeRedactionKey();
    return config && log;
}

namespace {
const char kRedactionKeyName[] = "zepredact-key.txt";
}

void Cdiagcore::writeRedactionKey() {
    redactKeyFile.clear();
    if (!redactor_) return;
    const std::string path = logsArchiveFile.substr(0, logsArchiveFile.find_last_of("\\/") + 1) + kRedactionKeyName;
    // Made new, never written through a link; the key of an earlier run there is replaced.
    File file = createNewFile(path, access::kWrite, share::kNone);
    const std::string archiveName = logsArchiveFile.substr(logsArchiveFile.find_last_of("\\/") + 1);
    const std::string text = redactor_->standIns().keyText() + "(archive " + archiveName + ")\r\n";
    if (file && writeAll(file.get(), text.data(), text.size()) && file.reset()) redactKeyFile = path;
}

bool Cdiagcore::checkRedactionWords(const std::string& path, std::string& errorText) {
    std::vector<std::string> words;
    return readRedactionWords(path, words, errorText);
}

bool Cdiagcore::logsArchiveLostEntries() const { return !logsArchive.lostEntries().empty(); }

namespace {

const char kLostFromArchive[] =
    "Lost from the logs archive: the archive was deleted or renamed during the run, and a new one holds only what "
    "was archived after that.";

// The texts by which a result says that its file is in the archive.
bool saysArchived(const char* value) {
    for (const char* text : {"Archive successful", "Command output archived", "Registry data archived"})
        if (value && std::strcmp(value, text) == 0) return true;
    return false;
}

// The file a result element stands for: the output file of a command, report or dump, the
// backup of an event log, or a file collected (named with the long-path prefix, and with
// "(trunc)" after a cut).
std::string fileOfResult(const TiXmlElement& result) {
    for (const char* attribute : {"OutputFile", "path", "Name"}) {
        const char* value = result.Attribute(attribute);
        if (!value) continue;
        std::string path = value;
        const std::string cut = "(trunc)";
        if (path.size() > cut.size() && path.compare(path.size() - cut.size(), cut.size(), cut) == 0)
            path.resize(path.size() - cut.size());
        if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
        if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
        return path;
    }
    return {};
}

// Every result below element whose file was lost from the archive stops saying it is archived.
void markLostResults(TiXmlElement& element, ZipArchive& archive) {
    for (TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        markLostResults(*child, archive);
        bool claimsArchive = std::strcmp(child->Value(), "EventLog") == 0;
        for (const char* attribute : {"Success", "Status", "ArchiveStatus"})
            claimsArchive = claimsArchive || saysArchived(child->Attribute(attribute));
        if (!claimsArchive || !archive.lostFile(fileOfResult(*child))) continue;
        for (const char* attribute : {"Success", "Status", "ArchiveStatus"})
            if (saysArchived(child->Attribute(attribute))) child->RemoveAttribute(attribute);
        child->SetAttribute("Error", kLostFromArchive);
    }
}

}  // namespace

bool Cdiagcore::recordArchiveLoss() {
    const std::vector<std::string>& lost = logsArchive.lostEntries();
    if (!logRoot || lost.size() == archiveLossRecorded_) return false;
    markLostResults(*logRoot, logsArchive);
    auto record = std::make_unique<TiXmlElement>("ArchiveLost");
    record->SetAttribute("Error", kLostFromArchive);
    for (size_t i = archiveLossRecorded_; i < lost.size(); ++i) {
        auto entry = std::make_unique<TiXmlElement>("Entry");
        entry->SetAttribute("name", escapeControlChars(lost[i].c_str()).c_str());
        record->LinkEndChild(entry.release());
    }
    logRoot->LinkEndChild(record.release());
    archiveLossRecorded_ = lost.size();
    return true;
}

const char* Cdiagcore::getLogsArchiveLocation() { return logsArchiveFile.c_str(); }

bool Cdiagcore::logsArchiveExists() {
    if (logsArchiveFile.empty()) return false;
    const uint32_t attributes = fs().attributes(logsArchiveFile);
    return attributes != attr::kInvalid && !(attributes & attr::kDirectory);
}

const char* Cdiagcore::getSampArchiveLocation() { return sampArchiveFile.c_str(); }
