#pragma once
// The collection run behind Cdiagcore::collectInfo, in its steps.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/command_jobs.h"
#include "engine/core/log_folder.h"
#include "engine/core/messages.h"
#include "engine/core/run_recorder.h"
#include "engine/zep.h"
#include "platform/system.h"

namespace zep {

// A run starts only with this much free space where it writes.
constexpr uint64_t kMinimumFreeMegabytes = 200;

// Sets PROGRAMFILES, PROGRAMW6432 and COMMON_APPDATA from the registry, so that configuration
// paths can use them.
void applyRegistryEnvironment();

// The log folder that a run with this log directory uses (checkLogFolder), with the free space a
// run needs, made ready (makeLogFolder). False, with the message for the caller, when it cannot be
// used; what the run made of it is then removed again.
bool prepareLogFolder(const char* given, LogFolder& folder, std::string& message);

// Opens the lock file of a log folder (ending in a backslash) that no one else may open while the
// run holds it; the system deletes it once it is closed, also when the process ends, and the
// folder's listings leave it out while it is held. Nothing, with the message for the caller, when
// another run holds the folder. Where the file cannot be made for another reason the run goes on
// without it (an invalid handle).
std::optional<HeldPrivateFile> holdLogFolder(const std::string& folder, std::string& message);

// "%COMPUTERNAME%_YYYYMMDD_HHMMSS_zeplog.zip" for that time, references not yet expanded.
std::string logsArchiveNamePattern(const UtcTime& now);

// The archive's name, expanded, or the first numbered one after it under which neither a logs
// archive nor its samples archive is in folder (ending in a backslash): a run never replaces the
// archive of an earlier one, also in the same second.
//   PC042_20121003_141502_zeplog.zip, then PC042_20121003_141502_2_zeplog.zip, ...
// Empty when every name is taken.
std::string freeArchiveName(const std::string& folder, const std::string& name);

// Message 114 with the error code and the platform's text for it.
std::string failedWithError(uint32_t code);

}  // namespace zep

// One collection run: preparation, the sections with the routing of their results into the
// main and extra logs, and the normal end or the stop sequence.
class CollectionRun {
public:
    CollectionRun(Cdiagcore& engine, const char* logDirectory)
        : e_(engine),
          givenLogDirectory_(logDirectory),
          sectionLog_(engine.sectionLogDoc, engine.sectionLogRoot, engine.sectionLogFile),
          taskLog_(engine.productLogDoc, engine.productLogRoot, engine.productLogFile) {}

    // True when every selected section ran or the run stopped on request; message holds the
    // reason of a failure and is empty once the configuration has loaded.
    bool run(uint32_t flags, std::string& message);

private:
    // One extra log of the run: the engine's members that hold it (each a member of its own in
    // the exported class) and what the run knows of it.
    struct ExtraLog {
        ExtraLog(TiXmlDocument& d, TiXmlElement*& r, std::string& p) : document(d), root(r), path(p) {}
        TiXmlDocument& document;
        TiXmlElement*& root;
        std::string& path;    // empty while its name cannot be used
        std::string problem;  // why its file cannot be written; empty when it can
        bool open = false;
    };

    bool prepare(uint32_t flags, std::string& message);
    // False when the run stopped.
    bool runSections(uint32_t flags);
    bool holdLogFolders(std::string& message);
    // The log directory as the tasks and output names take it: null for the default location.
    const char* logDirectory() const { return logDirectory_ ? logDirectory_->c_str() : nullptr; }
    // False when the run stopped.
    bool runTaskSection(const char* name, zep::MessageId statusText, TiXmlElement* section);
    bool runCorvanSection(TiXmlElement* section);
    void runProduct(TiXmlElement* product);
    // startedAt: when the task's commands started, where they ran before its turn.
    zep::OwnedElement runTask(TiXmlElement* task, std::optional<uint32_t>& startedAt);
    // Runs the task as runTask does and records its outcome, time and archive entries.
    zep::OwnedElement runRecordedTask(const char* section, const std::string& product, TiXmlElement* task);

    void showStatus(zep::MessageId statusText);
    void announceTask(const TiXmlElement* task);
    void countEntry();
    // The tasks of a section in the order they run, and the command tasks among them started.
    void beginSection(TiXmlElement* section, bool corvan);
    // True (after the stop sequence) when a stop was asked for and the entry at node (or the
    // first element after it) is not one whose commands all finished before it.
    bool stopBefore(TiXmlNode* node, bool corvan);
    void stop();
    void finish();
    void saveLastMainLog();

    // Nothing, with the reason in problem, when the name makes a path the system refuses, is no
    // plain file name in the log folder, or names a file that was there before the run.
    std::optional<std::string> extraLogPath(const char* value, std::string& problem);
    // An extra log whose name cannot be used stays open in memory (path empty, problem set):
    // the results meant for it reach the main log with the reason when it closes.
    void openExtraLog(const char* name, const char* value, ExtraLog& log);
    void openSectionLog(const char* name, TiXmlElement* section);
    void openTaskLog(const char* name, const char* value);
    void closeTaskLog();
    void closeSectionLog();
    void closeExtraLog(ExtraLog& log, bool keepOnFailure);
    // False when the file cannot be written (or its name not used); its results are then kept
    // in the main log when keepOnFailure is set.
    bool saveExtraLog(const ExtraLog& log, bool keepOnFailure);
    void keepInMainLog(const TiXmlElement* extraLogRoot, const std::string& reason);
    void route(const char* sectionName, zep::OwnedElement result);

    // The report page and the manifest, written beside the main log and archived after the
    // last task, before the main log and the configuration (run_documents.cpp).
    void writeRunDocuments(zep::report::RunOutcome outcome);
    // The entry the archive will give a file of the run.
    std::string entryNameOf(const std::string& path);
    // Writes one document of the run beside the main log and archives it at the archive's root as
    // entryName where the library can; false when either fails, with the reason kept as a problem
    // of the run.
    bool writeRunDocument(const std::string& path, const char* entryName, const std::string& text);
    // The archive's entries as its directory holds them now.
    std::vector<zep::ZipDirectoryEntry> archiveDirectory();

    Cdiagcore& e_;
    const char* givenLogDirectory_;
    std::optional<std::string> logDirectory_;
    std::string directory_;
    std::unique_ptr<TiXmlDocument> config_;
    std::unique_ptr<CommandJobs> commands_;
    ExtraLog sectionLog_;
    ExtraLog taskLog_;  // "log" or "productlog"
    zep::RunRecorder recorder_;
    size_t entriesRecorded_ = 0;  // of the archive's entries, those recorded with a task
};
