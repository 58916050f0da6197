#pragma once
// What a run recorded about itself, in plain data: the run's facts, every task with its outcome,
// time and archive entries, every archive entry, and what the engineer asks about first. The
// report page and the manifest are written from this record alone, so that each of their texts
// comes from one place. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zep::report {

enum class RunOutcome { Finished, Stopped, Failed };

enum class TaskOutcome { Succeeded, Failed, Stopped, TimeLimit };

// One thing of a task that needs the engineer's attention.
struct Problem {
    enum class Kind {
        Failed,           // the task or one of its commands failed
        Stopped,          // the task or one of its commands was ended by the stop
        TimeLimit,        // a command was ended at its time limit
        ItemNotRead,      // one item the task read (a file, a folder, a process's modules) was not
        ExitCode,         // a command ended by itself with an exit code other than 0
        Cut,              // a file was archived cut to its size limit
        LinkNotFollowed,  // a folder link that leads back into the walk
        FoundNothing,     // a product's task found nothing
    };
    Kind kind = Kind::Failed;
    std::string subject;  // the element or file concerned; empty for the task itself
    std::string text;     // the error text, the exit code, the link's target, ...
};

// A command of a task that ended by itself.
struct CommandExit {
    std::string name;  // the element of the command's outcome
    uint32_t exitCode = 0;
};

struct TaskRecord {
    std::string section;  // "sysinfo", "corvan" or "malware"
    std::string product;  // the product's name for a task of the corvan section
    std::string name;     // the task element's name
    std::string subject;  // what the task works on (path, registry key, event source), if any
    TaskOutcome outcome = TaskOutcome::Succeeded;
    std::string error;    // the first error text of the task itself or its commands
    std::vector<CommandExit> commands;
    uint32_t milliseconds = 0;
    std::vector<size_t> entries;  // indexes into RunRecord::entries, in the order added
    std::vector<Problem> problems;
    uint64_t filesListed = 0;
    uint64_t filesCollected = 0;
    uint64_t filesCut = 0;
};

// One entry of the archive as its central directory holds it.
struct EntryRecord {
    std::string name;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint32_t crc32 = 0;
    std::string sha1;  // upper-case hexadecimal where the run computed it, else empty
};

// A file of a redacted run that is no text: left out of the archive, or kept as it is.
struct UnredactedRecord {
    std::string name;  // its entry name (redacted)
    uint64_t size = 0;
    bool leftOut = true;
};

struct ProductFact {
    std::string name;
    bool found = false;   // one of its tasks found a file, a registry key or an event log
    std::string version;  // the file version of the first program file listed, if any
    std::string folder;   // the folder of its first task that found files, if any
};

struct DriveFact {
    std::string root;  // "C:\"
    std::optional<uint64_t> freeBytes;
};

// The facts the engineer asks first; nothing where the run did not collect them.
struct Facts {
    std::optional<std::vector<ProductFact>> products;
    std::optional<std::vector<std::string>> productServicesRunning;
    std::optional<std::string> scannerDriver;
    std::optional<std::vector<DriveFact>> fixedDrives;
    std::optional<std::string> lastStart;
};

struct RunRecord {
    std::string programVersion;
    std::string configurationVersion;
    std::string computer;
    std::string operatingSystem;  // name, version and build
    std::string architecture;
    std::string user;
    std::string startUtc;  // ISO 8601, "2012-10-03T14:15:02Z"
    std::string endUtc;
    std::string startLocal;  // "2012-10-03 16:15:02"
    std::string endLocal;
    uint64_t durationMilliseconds = 0;
    std::vector<std::string> sections;
    uint32_t jobs = 1;
    RunOutcome outcome = RunOutcome::Finished;
    int exitCode = 0;  // what the console program returns for this run
    std::string archiveName;
    std::vector<TaskRecord> tasks;
    std::vector<EntryRecord> entries;
    // Entries added to the archive after the manifest, in that order (the manifest itself, the
    // configuration, the result log): their content is not final when it is written.
    std::vector<std::string> laterEntries;
    std::vector<std::string> runProblems;  // failures of the run itself (extra logs, archive)
    // Whether names and addresses in the archive are replaced by stand-ins; the files that
    // could not be redacted.
    bool redacted = false;
    std::vector<UnredactedRecord> unredacted;
    Facts facts;
};

}  // namespace zep::report
