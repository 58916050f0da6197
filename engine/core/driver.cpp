// Cdiagcore::collectInfo: preparation of a run, then the selected sections, then its end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/config_numbers.h"
#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/redaction_names.h"
#include "engine/core/system_error_text.h"
#include "engine/core/xml_file.h"
#include "engine/redact/redactor.h"
#include "platform/platform.h"

using namespace zep;

namespace {

constexpr size_t kMessageLength = 511;

void copyMessage(const std::string& text, char* buffer) {
    const size_t n = std::min(text.size(), kMessageLength);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

bool Cdiagcore::collectInfo(uint32_t flags, const char* logDirectory, char* message) {
    if (!message) return false;
    std::string text;
    bool done = false;
    // A stop abandons a large file being archived; after the run the flag no longer applies.
    logsArchive.abandonLargeFileWhen(&progress.stopRequested);
    try {
        done = CollectionRun(*this, logDirectory).run(flags, text);
    } catch (const TempFolderError& error) {
        text = "Could not find the temporary folder.\n" + failedWithError(error.code);
    }
    logsArchive.abandonLargeFileWhen(nullptr);
    logsArchive.settle();
    copyMessage(text, message);
    return done;
}

bool CollectionRun::run(uint32_t flags, std::string& message) {
    if (!prepare(flags, message)) return false;
    const bool finished = runSections(flags);
    if (finished) finish();
    writeRunDocuments(finished ? report::RunOutcome::Finished : report::RunOutcome::Stopped);
    return true;
}

bool CollectionRun::runSections(uint32_t flags) {
    TiXmlElement* root = e_.getRootElement(config_.get());
    if ((flags & kFlagSysinfo) &&
        !runTaskSection("sysinfo", MessageId::CollectingSystemInformation, e_.getSysinfoRoot(root)))
        return false;
    if ((flags & kFlagCorvan) && !runCorvanSection(e_.getCorvanProdInfoRoot(root))) return false;
    if ((flags & kFlagMalware) &&
        !runTaskSection("malware", MessageId::CollectingMalwareInformation, e_.getMalwareRoot(root)))
        return false;
    return true;
}

bool CollectionRun::prepare(uint32_t flags, std::string& message) {
    // A redaction that silently does less than asked is worse than none: a word list that
    // cannot be read fails the run before anything is made.
    e_.redactor_.reset();
    e_.redactKeyFile.clear();
    std::vector<std::string> words;
    if (e_.redact && !e_.redactWordsFile.empty() && !readRedactionWords(e_.redactWordsFile, words, message)) {
        message += "\n";
        return false;
    }
    applyRegistryEnvironment();
    if (sys().isWow64()) sys().disableFsRedirection();
    e_.writtenFiles_.clear();
    e_.createdFiles_.clear();
    e_.reportFile_.clear();

    // Expanded after the registry's variables are set, which it may name, and made a full path
    // once, so that every file of the run is named by it.
    LogFolder folder;
    if (!prepareLogFolder(givenLogDirectory_, folder, message)) return false;
    if (!folder.given.empty()) logDirectory_ = folder.given;
    e_.logFile = folder.mainLogFolder;
    directory_ = folder.directory;
    if (!holdLogFolders(message)) return false;
    e_.logFile += "zeplog.xml";

    std::optional<std::string> archiveName = expandEnvironment(logsArchiveNamePattern(sys().utcNow()).c_str());
    if (e_.redact) {
        redact::Names names = gatherRedactionNames();
        names.words = std::move(words);
        const auto codePage = [](uint32_t codePoint, std::string& bytes) { return sys().unicodeToAnsi(codePoint, bytes); };
        e_.redactor_ = std::make_shared<redact::Redactor>(names, codePage);
        if (archiveName) archiveName = e_.redactor_->text(*archiveName);
    }
    if (!archiveName) {
        message = std::string(messageText(MessageId::ArchiveNotCreated)) + "\n";
        return false;
    }
    // The computer's name comes from the environment, which anyone may set.
    const std::string unusable = fileNameProblem(*archiveName);
    if (!unusable.empty()) {
        message = std::string(messageText(MessageId::ArchiveNotCreated)) + "\nThe archive's name \"" + *archiveName +
                  "\" cannot be used: " + unusable + ".\n";
        return false;
    }
    const std::string archiveFolder = e_.getArchiveName(logDirectory(), "");
    const std::string freeName = freeArchiveName(archiveFolder, *archiveName);
    if (freeName.empty()) {
        message = std::string(messageText(MessageId::ArchiveNotCreated)) +
                  "\nEvery archive name of this second is taken in " + archiveFolder + ".\n";
        return false;
    }
    e_.logsArchiveFile = archiveFolder + freeName;
    const bool archiveFits = pathTooLong(e_.logsArchiveFile).empty();
    if (!archiveFits) sys().setLastError(err::kFilenameTooLong);
    if (!archiveFits || !e_.logsArchive.open(e_.logsArchiveFile)) {
        const uint32_t error = sys().lastError();
        message = messageText(MessageId::ArchiveNotCreated) + e_.logsArchiveFile + "\n" + failedWithError(error);
        return false;
    }
    e_.logsArchive.redactWith(e_.redactor_, e_.redactKeepBinary);

    if (!e_.createDefaultLogFile(flags & kFlagSysinfo ? "sysinfo" : "", flags & kFlagCorvan ? "corvan" : "",
                                 flags & kFlagScan ? "scan" : "", flags & kFlagMalware ? "malware" : "")) {
        // A run without its result log would record nothing. What stands at its name is never
        // written through: a folder, or a link to one, there is named as the cause.
        const uint32_t error = sys().lastError();
        const uint32_t attributes = fs().attributes(e_.logFile);
        const bool folderThere = attributes != attr::kInvalid && (attributes & attr::kDirectory);
        message = "The result log " + e_.logFile + " cannot be written (" + systemErrorText(error) + ")" +
                  (folderThere ? ": a folder, or a link to one, stands at its name.\n" : ".\n");
        return false;
    }
    e_.archivedFiles.push_back(e_.configFile);
    e_.archivedFiles.push_back(e_.logFile);
    if (e_.filesChanged) e_.filesChanged(e_.filesChangedContext);

    message.clear();
    const TiXmlElement* root = e_.openConfigRoot(config_, message);
    if (!root) return false;
    // A size limit the run cannot honour fails the run before its first task.
    message = configNumberError(*root, "maxsize");
    if (!message.empty()) return false;
    e_.maxFileSize = e_.getMaxFileSize();
    // The console's -jobs before the configuration's "jobs"; one at a time without either.
    const uint32_t jobs = e_.jobs != 0 ? e_.jobs : e_.getJobs();
    commands_ = std::make_unique<CommandJobs>(e_, logDirectory(), jobs);
    const char* version = root->Attribute("version");
    recorder_.start(flags, jobs, version ? version : "", e_.logsArchiveFile);
    return true;
}

bool CollectionRun::runTaskSection(const char* name, MessageId statusText, TiXmlElement* section) {
    showStatus(statusText);
    if (!section) return true;
    openSectionLog(name, section);
    beginSection(section, false);
    for (TiXmlNode* node = section->FirstChild(); node; node = node->NextSibling()) {
        if (stopBefore(node, false)) return false;
        TiXmlElement* task = node->ToElement();
        if (!task) continue;
        if (const char* log = task->Attribute("log"); log && !taskLog_.open) openTaskLog(name, log);
        announceTask(task);
        route(name, runRecordedTask(name, "", task));
        if (task->Attribute("endlog") && taskLog_.open) closeTaskLog();
        countEntry();
    }
    commands_->endSection();
    if (taskLog_.open) closeTaskLog();
    closeSectionLog();
    return true;
}

bool CollectionRun::runCorvanSection(TiXmlElement* section) {
    showStatus(MessageId::CollectingCorvanLogs);
    if (!section) return true;
    openSectionLog("corvan", section);
    beginSection(section, true);
    for (TiXmlNode* node = section->FirstChild(); node; node = node->NextSibling()) {
        if (stopBefore(node, true)) return false;
        TiXmlElement* entry = node->ToElement();
        if (!entry) continue;
        if (std::strcmp(entry->Value(), "Product") == 0) {
            announceTask(entry);
            runProduct(entry);
        } else {
            // Unrecognised entries go to the main log only, whatever extra logs are open.
            recorder_.beginTask();
            OwnedElement copy = cloneElement(*entry);
            setErrorMessage(copy.get(), MessageId::UnrecognisedNode);
            recorder_.endTask("corvan", "", *entry, *copy, {});
            e_.appendToLogFile("corvan", std::move(copy), true, false, false);
        }
        countEntry();
    }
    commands_->endSection();
    closeSectionLog();
    return true;
}

// The tasks of one product run without a stop check or progress between them.
void CollectionRun::runProduct(TiXmlElement* product) {
    auto result = std::make_unique<TiXmlElement>("Product");
    const char* productName = product->Attribute("name");
    result->SetAttribute("Name", productName ? productName : "");
    if (const char* log = product->Attribute("productlog")) openTaskLog("corvan", log);
    for (TiXmlElement* task = product->FirstChildElement(); task; task = task->NextSiblingElement()) {
        announceTask(task);
        appendChild(*result, runRecordedTask("corvan", productName ? productName : "", task));
    }
    route("corvan", std::move(result));
    if (taskLog_.open) closeTaskLog();
}

// The log folder, and the folder of the main log where that is another (the temporary folder
// itself, by default), are held for as long as the engine lives, so that a second run into them
// ends at once rather than share the archive's name or the output files of the first.
bool CollectionRun::holdLogFolders(std::string& message) {
    e_.logFolderLocks_.clear();  // those of an earlier run of the same engine
    std::vector<std::string> folders{directory_};
    if (e_.logFile != directory_) folders.push_back(e_.logFile);  // logFile: still without its name
    for (const std::string& folder : folders) {
        std::optional<HeldPrivateFile> lock = holdLogFolder(folder, message);
        if (!lock) return false;
        if (lock->file) e_.logFolderLocks_.push_back(std::move(*lock));
    }
    return true;
}

// A temporary folder that fails in the middle of a run fails only the task that needed it:
// the results collected so far are kept and the run goes on.
OwnedElement CollectionRun::runTask(TiXmlElement* task, std::optional<uint32_t>& startedAt) {
    if (OwnedElement result = commands_->result(task, &startedAt)) return result;
    try {
        return e_.processTask(task, logDirectory());
    } catch (const TempFolderError& error) {
        OwnedElement copy = cloneElement(*task);
        copy->SetAttribute("Error", "Could not find the temporary folder. " + failedWithError(error.code));
        return copy;
    }
}

OwnedElement CollectionRun::runRecordedTask(const char* section, const std::string& product, TiXmlElement* task) {
    recorder_.beginTask();
    std::optional<uint32_t> startedAt;
    OwnedElement result = runTask(task, startedAt);
    if (startedAt) recorder_.taskStartedAt(*startedAt);
    const std::vector<std::string>& added = e_.logsArchive.entriesAdded();
    std::vector<std::string> entries(added.begin() + static_cast<std::ptrdiff_t>(std::min(entriesRecorded_, added.size())),
                                     added.end());
    entriesRecorded_ = added.size();
    recorder_.endTask(section, product, *task, *result, std::move(entries));
    return result;
}

void CollectionRun::showStatus(MessageId statusText) {
    e_.progress.statusText = messageText(statusText);
    if (e_.progressChanged) e_.progressChanged(e_.progressContext);
}

void CollectionRun::announceTask(const TiXmlElement* task) {
    e_.progress.currentTask = task->Value();
    if (e_.taskStarted) e_.taskStarted(e_.taskStartedContext);
}

void CollectionRun::countEntry() {
    ++e_.progress.tasksDone;
    if (e_.progressChanged) e_.progressChanged(e_.progressContext);
}

void CollectionRun::beginSection(TiXmlElement* section, bool corvan) {
    std::vector<TiXmlElement*> tasks;
    for (TiXmlElement* entry = section->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        if (!corvan) {
            tasks.push_back(entry);
        } else if (std::strcmp(entry->Value(), "Product") == 0) {
            for (TiXmlElement* task = entry->FirstChildElement(); task; task = task->NextSiblingElement())
                tasks.push_back(task);
        }
    }
    commands_->beginSection(tasks);
}

// A result that was complete when the stop came is written too, in its place; the run stops
// at the first entry that is not.
bool CollectionRun::stopBefore(TiXmlNode* node, bool corvan) {
    if (!e_.progress.stopRequested) return false;
    while (node && !node->ToElement()) node = node->NextSibling();
    TiXmlElement* entry = node ? node->ToElement() : nullptr;
    bool finished = false;
    if (entry && !corvan) {
        finished = commands_->finishedEarly(entry);
    } else if (entry && std::strcmp(entry->Value(), "Product") == 0 && entry->FirstChildElement()) {
        finished = true;
        for (TiXmlElement* task = entry->FirstChildElement(); task && finished; task = task->NextSiblingElement())
            finished = commands_->finishedEarly(task);
    }
    if (finished) return false;
    stop();
    return true;
}

// The logs are saved as they are; extra logs stay on disk and are neither archived nor deleted.
// The results of an extra log that cannot be written are kept in the main log, saved last.
void CollectionRun::stop() {
    if (sectionLog_.open) saveExtraLog(sectionLog_, true);
    if (taskLog_.open) saveExtraLog(taskLog_, !sectionLog_.open);
    saveLastMainLog();
}

void CollectionRun::finish() {
    for (const std::string& file : e_.tempFiles)
        if (e_.createdFiles_.count(file)) fs().deleteFile(file);
    saveLastMainLog();
}

// The last save of a large main log takes a while. Before it every entry added so far is
// committed, so that a process ended during the save leaves an archive that opens with all of
// them beside the last whole log.
void CollectionRun::saveLastMainLog() {
    e_.logsArchive.settle();
    e_.recordArchiveLoss();
    e_.saveLogFile();
}

// The attribute's value with environment references expanded (as written when it cannot be
// expanded), in the log folder.
std::optional<std::string> CollectionRun::extraLogPath(const char* value, std::string& problem) {
    const std::optional<std::string> expanded = expandEnvironment(value);
    const std::string path = directory_ + (expanded ? *expanded : std::string(value));
    problem = pathTooLong(path);
    if (!problem.empty()) {
        problem = "The name of this extra log cannot be used. " + problem;
        return std::nullopt;
    }
    problem = e_.configuredFileProblem(path, directory_);
    if (problem.empty()) return path;
    return std::nullopt;
}

// An extra log is listed for the archive once its file exists; a log that cannot be written
// stays open all the same, and its results reach the main log when it closes.
void CollectionRun::openExtraLog(const char* name, const char* value, ExtraLog& log) {
    log.open = true;
    const std::optional<std::string> usable = extraLogPath(value, log.problem);
    if (!usable) {
        log.path.clear();
        e_.startExtraLog(name, log.document, &log.root);
        return;
    }
    log.path = *usable;
    const bool written = e_.createExtraLogFile(name, log.document, &log.root, log.path);
    e_.tempFiles.push_back(log.path);
    if (written) e_.archivedFiles.push_back(log.path);
}

void CollectionRun::openSectionLog(const char* name, TiXmlElement* section) {
    const char* value = section->Attribute("sectionlog");
    if (!value) return;
    openExtraLog(name, value, sectionLog_);
}

void CollectionRun::openTaskLog(const char* name, const char* value) {
    openExtraLog(name, value, taskLog_);
}

// Every result of an open task log is also in the open section log, which keeps them when the
// task log fails.
void CollectionRun::closeTaskLog() {
    closeExtraLog(taskLog_, !sectionLog_.open);
}

void CollectionRun::closeSectionLog() {
    if (!sectionLog_.open) return;
    closeExtraLog(sectionLog_, true);
}

// Saved, archived whole, then emptied; the root went with the document's content. When the
// file cannot be written or archived, its results are kept in the main log (keepOnFailure).
void CollectionRun::closeExtraLog(ExtraLog& log, bool keepOnFailure) {
    if (saveExtraLog(log, keepOnFailure)) {
        const ArchiveAddition added = e_.logsArchive.addOutput(log.path);
        if (!added.added && keepOnFailure) keepInMainLog(log.root, failedToArchive("Failed to archive " + log.path, added));
    }
    log.document.Clear();
    log.root = nullptr;
    log.open = false;
}

bool CollectionRun::saveExtraLog(const ExtraLog& log, bool keepOnFailure) {
    if (!log.problem.empty()) {
        if (keepOnFailure) keepInMainLog(log.root, log.problem);
        return false;
    }
    const uint32_t error = saveXmlFile(log.document, log.path);
    if (error != err::kSuccess && keepOnFailure)
        keepInMainLog(log.root, "Failed to write " + log.path + " (error " + std::to_string(error) + ")");
    return error == err::kSuccess;
}

// Copies of the extra log's results go to the main log's sections, each with "LogError" saying
// why they are there.
void CollectionRun::keepInMainLog(const TiXmlElement* extraLogRoot, const std::string& reason) {
    if (!extraLogRoot) return;
    recorder_.addRunProblem(reason);
    for (const TiXmlElement* s = extraLogRoot->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section")) {
        const char* option = s->Attribute("option");
        if (!option) continue;
        for (const TiXmlElement* result = s->FirstChildElement(); result; result = result->NextSiblingElement()) {
            OwnedElement copy = cloneElement(*result);
            copy->SetAttribute("LogError", reason.c_str());
            e_.appendToLogFile(option, std::move(copy), true, false, false);
        }
    }
}

// Main log only while no extra log is open; otherwise every open extra log and not the main log.
void CollectionRun::route(const char* sectionName, OwnedElement result) {
    // A loss of the archive found by this task concerns the results before it.
    e_.recordArchiveLoss();
    e_.appendToLogFile(sectionName, std::move(result), !sectionLog_.open && !taskLog_.open, sectionLog_.open,
                       taskLog_.open);
}
