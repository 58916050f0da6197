#pragma once
// The engine library's exported interface: the engine object Cdiagcore, which performs one
// collection run, and diaCheckAdministrator.
#include <tinyxml.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/owned_element.h"
#include "engine/core/private_entries.h"
#include "engine/core/zip_archive.h"
#include "engine/zep_export.h"
#include "platform/files.h"

namespace zep::redact {
class Redactor;
}
namespace zep {
struct CommandWork;
struct TaskRow;
}  // namespace zep

// Collection flags: the configuration sections a run collects.
enum : uint32_t {
    kFlagSysinfo = 1,
    kFlagCorvan = 2,
    kFlagScan = 4,
    kFlagMalware = 8,
};

// The most external commands a run lets run at the same time ("jobs", -jobs=N).
constexpr uint32_t kMaxCommandJobs = 16;

// Progress and stop state of a run. The dialog front end writes stopRequested from its own
// thread while the engine reads it on the collecting thread, and may read tasksDone there at
// any time; statusText is read inside progressChanged (on the collecting thread) and after
// the run, currentTask inside taskStarted.
struct ProgressState {
    std::atomic<bool> stopRequested{false};
    std::atomic<int32_t> tasksDone{0};
    std::string statusText;
    // The element name of the task or product entry that is starting ("IpConfig", "Product").
    std::string currentTask;
};

struct SampleEntry {
    std::string path;
    bool selected = true;
};

using ZepCallback = void (*)(void* context);

class ZEP_API Cdiagcore {
public:
    // configPath null: "zepconfig.xml" in the program's own folder.
    explicit Cdiagcore(const char* configPath);
    ~Cdiagcore();
    Cdiagcore(const Cdiagcore&) = delete;
    Cdiagcore& operator=(const Cdiagcore&) = delete;

    // Configuration queries; each loads the configuration file afresh.
    const char* getConfigFileVersion();
    uint32_t getDefaultFlags(std::string& errorText);
    int32_t getTotalTasks(uint32_t flags, std::string& errorText);
    const char* getRptEmailAddr(std::string& errorText);
    // What is wrong in the configuration, one line each ("Line 12: unknown task \"IpConfg\""),
    // in the order of the file; empty when nothing is. Nothing is run or written.
    std::vector<std::string> checkConfiguration();
    // What a run with these flags and log directory would collect, as lines: per section each
    // task with its command lines or its path expression, for file tasks the files and bytes
    // that match now, then the estimated archive size against the free space and the mail
    // limit. False, with the reason as the only line, when the configuration does not load;
    // false, with the reason as the last line, when the run could not use the log folder.
    // Nothing is run or written.
    bool planRun(uint32_t flags, const char* logDirectory, std::vector<std::string>& lines);

    // One collection run. message: a buffer of at least 512 bytes for the reason of a failure.
    bool collectInfo(uint32_t flags, const char* logDirectory, char* message);

    // Result logs. The two that make a log return whether its file was written.
    bool createDefaultLogFile(const std::string& sysinfoName, const std::string& corvanName,
                              const std::string& scanName, const std::string& malwareName);
    bool createExtraLogFile(const std::string& sectionName, TiXmlDocument& document, TiXmlElement** rootPointer,
                            std::string path);
    // Takes over result, freeing it when no log takes it.
    void appendToLogFile(const std::string& sectionName, TiXmlElement* result, bool toMain, bool toSection,
                         bool toProduct);

    // Archives.
    bool archiveZepConfigAndLog();
    const char* getLogsArchiveLocation();
    // Whether the logs archive exists on disk: it is made by its first successful addition,
    // and a run whose every addition failed (a full drive) leaves none.
    bool logsArchiveExists();
    // Whether the logs archive vanished during the run (deleted or renamed where its hold could
    // not stop it): the entries it held are lost, the main log names them, and the archive at
    // the location holds only what was added after.
    bool logsArchiveLostEntries() const;
    const char* getSampArchiveLocation();
    void archiveSelectedSamples();
    // The report page of the last run ("zepreport.html" beside the main log); empty when the
    // run wrote none (it failed before its first task, or the file could not be written).
    const char* getReportLocation();

    // Data members, in this order; the front ends use some of them directly.
    std::string configFile;
    std::string logFile;
    std::string sectionLogFile;
    std::string productLogFile;
    std::string logsArchiveFile;
    std::string sampArchiveFile;
    uint64_t maxFileSize = 0;
    bool isWow64 = false;
    TiXmlElement* logRoot = nullptr;
    TiXmlDocument logDoc;
    TiXmlElement* sectionLogRoot = nullptr;
    TiXmlDocument sectionLogDoc;
    TiXmlElement* productLogRoot = nullptr;
    TiXmlDocument productLogDoc;
    std::vector<std::string> tempFiles;
    ZipArchive logsArchive;
    ZipArchive sampArchive;
    std::string xmlEncoding;
    bool regLogActive = false;
    std::string regLogName;
    ProgressState progress;
    std::vector<std::string> archivedFiles;
    std::vector<SampleEntry> sampleList;
    ZepCallback filesChanged = nullptr;
    void* filesChangedContext = nullptr;
    ZepCallback progressChanged = nullptr;
    void* progressContext = nullptr;
    // Called on the collecting thread before each task of a section and each product entry.
    ZepCallback taskStarted = nullptr;
    void* taskStartedContext = nullptr;
    // How many external commands of a section may run at the same time (1 to 16); 0 takes the
    // configuration's "jobs", or 1 when it has none. Results stay in configuration order.
    uint32_t jobs = 0;
    // A redacted run (opt-in): the computer's, its domains' and users' names, network and
    // e-mail addresses and the words of redactWordsFile (one a line) are replaced by stand-ins
    // in every entry of the logs archive, in the entry names and in the archive's own name.
    // Files that are no text are left out (redactKeepBinary: archived as they are). The key,
    // each stand-in beside its original, is written beside the archive, never into it:
    // redactKeyFile names it once the configuration and the main log are archived.
    bool redact = false;
    bool redactKeepBinary = false;
    std::string redactWordsFile;
    std::string redactKeyFile;

    // The configuration's root attribute "redact" says "true".
    bool getDefaultRedact();
    // Whether a word list can be read; errorText says why not.
    static bool checkRedactionWords(const std::string& path, std::string& errorText);

private:
    friend class CdiagcoreTest;
    friend class CollectionRun;
    friend class CommandJobs;

    // Writes the key of a redacted run beside the archive (redactKeyFile).
    void writeRedactionKey();
    std::shared_ptr<zep::redact::Redactor> redactor_;

    // Configuration file.
    // A newly loaded document, the caller's.
    std::unique_ptr<TiXmlDocument> getDocPtr(std::string& errorText);
    void freeDocPtr(TiXmlDocument* document);
    // The root and the sections point into the document, which keeps them: borrowed, never freed.
    TiXmlElement* getRootElement(TiXmlDocument* document);
    TiXmlElement* getSysinfoRoot(TiXmlElement* root);
    TiXmlElement* getCorvanProdInfoRoot(TiXmlElement* root);
    TiXmlElement* getScanSampRoot(TiXmlElement* root);
    TiXmlElement* getMalwareRoot(TiXmlElement* root);
    uint64_t getMaxFileSize();
    // The configuration's root, its document kept in `document`; null with errorText set when
    // the file does not load or has no root.
    TiXmlElement* openConfigRoot(std::unique_ptr<TiXmlDocument>& document, std::string& errorText);

    // appendToLogFile, its taking over of result in the type.
    void appendToLogFile(const std::string& sectionName, zep::OwnedElement result, bool toMain, bool toSection,
                         bool toProduct);
    // Saves the main log to logFile; its last save decides whether it is archived.
    bool saveLogFile();
    // An extra log's document with its skeleton, not yet written.
    void startExtraLog(const std::string& sectionName, TiXmlDocument& document, TiXmlElement** rootPointer);

    // Output files and tasks.
    std::string getArchiveName(const char* outputDirectory, const std::string& fileName);
    // Every task gives one result element, which the caller owns.
    zep::OwnedElement processTask(TiXmlNode* task, const char* outputDirectory);
    // Kept as a member of the exported class, whose layout and operations the front ends and
    // earlier callers rely on; the run itself starts file-mode commands through the command jobs.
    void ExecuteCmdWithFile(TiXmlElement* parent, const char* applicationName, const char* commandLine,
                            const char* elementName, const std::string& outputPath);
    // A task of the command rows in its steps (see CommandWork): preparing and finishing it on
    // the collecting thread, in configuration order; its commands may run elsewhere between.
    std::unique_ptr<zep::CommandWork> prepareCommandTask(const zep::TaskRow& row, const char* outputDirectory);
    zep::OwnedElement finishCommandTask(zep::CommandWork& work);
    // Archives a file-mode output and records the outcome on its element.
    void archiveCommandOutput(TiXmlElement* output, const std::string& path, bool outputKept);
    // The configuration's "jobs" when it is a number from 1 to 16, else 1.
    uint32_t getJobs();
    zep::OwnedElement getInfoFromDataBase(const char* elementName);
    // The file, registry and event-log tasks take over the copy of their task element: it is
    // their result when they fail before their work, with "Error" set.
    zep::OwnedElement processTaskListFiles(const char* registryValue, const char* path, bool recursive,
                                           bool checksums, zep::OwnedElement taskCopy);
    zep::OwnedElement processTaskCollectFiles(const char* registryValue, const char* path, bool recursive,
                                              bool checksums, zep::OwnedElement taskCopy, uint64_t sizeLimit,
                                              bool noTruncate, int32_t age);
    zep::OwnedElement processTaskCollectReg(const char* registryKey, zep::OwnedElement taskCopy,
                                            const std::string& outputPath, bool firstOfFile, bool lastOfFile);
    // The dump of a task into path, its references expanded already, and its archiving by the
    // last task of the file.
    zep::OwnedElement dumpRegistryTask(const char* registryKey, const std::string& path, bool firstOfFile,
                                       bool lastOfFile);
    zep::OwnedElement processTaskEventLog(const char* source, zep::OwnedElement taskCopy);
    // The dispatcher's rows of "CollectReg" and "EventLog": what they read from the task element.
    zep::OwnedElement collectRegRow(const TiXmlElement& task, const char* outputDirectory);
    zep::OwnedElement eventLogRow(const TiXmlElement& task);

    // The names of the registry dump files this run has archived, as entryNameKey gives them.
    std::set<std::string> dumpFileNames_;
    // Documents whose texts getConfigFileVersion and getRptEmailAddr have returned.
    std::vector<std::unique_ptr<TiXmlDocument>> answeredDocs_;
    // The last save of the main log failed: its file is missing, stale or cut short.
    bool logSaveFailed_ = false;
    // Records in the main log the entries lost with a vanished logs archive that it does not
    // record yet: the results in it whose files were lost no longer say they are archived, and
    // "ArchiveLost" names the entries. True when the main log changed.
    bool recordArchiveLoss();
    size_t archiveLossRecorded_ = 0;
    // The lock files by which the run holds its log folders while the engine lives.
    std::vector<zep::HeldPrivateFile> logFolderLocks_;

    // Called before the run first writes one of its files: records whether the file was there
    // already. True when this run created it (now or earlier). At its end the run deletes only
    // the files it created.
    bool claimOutputFile(const std::string& path);
    // Why a file that the configuration names cannot be written at path, the name expanded, in
    // folder: a name that is no plain file name, or a file that was there before this run.
    std::string configuredFileProblem(const std::string& path, const std::string& folder);
    std::set<std::string> writtenFiles_;
    std::set<std::string> createdFiles_;
    // Why the shared registry dump file in use cannot be written; empty when it can.
    std::string regLogProblem_;
    // The report page of the last run, once written.
    std::string reportFile_;
};

// 1 when the process may be treated as running with administrator rights, else 0.
extern "C" ZEP_API int diaCheckAdministrator();

// Ends the process at once with that exit code (for a second interruption of the console
// program). An archive addition in progress is let finish first, so that every archive the
// process leaves opens with all the entries it had completed.
extern "C" [[noreturn]] ZEP_API void diaEndProcessNow(int exitCode);
