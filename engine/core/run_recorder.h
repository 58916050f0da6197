#pragma once
// Keeps the record of a run as it goes: the run's own facts at its start, each task's outcome,
// time and archive entries as its result goes into the logs, and the archive's directory at
// the end. The report page and the manifest are written from what it gives.
#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/zip_directory.h"
#include "engine/report/run_record.h"

namespace zep {

class RunRecorder {
public:
    // The run starts: its clock starts.
    RunRecorder();
    // When the run's preparation is done: the system, the user and the settings.
    void start(uint32_t flags, uint32_t jobs, const std::string& configurationVersion, const std::string& archivePath);

    // A task (or a task of a product) starts: its clock starts.
    void beginTask();
    // Its work started earlier, at that tick count (commands run before their turn).
    void taskStartedAt(uint32_t tick) { taskTick_ = tick; }
    // Its result, as it goes into the logs, and the names of the archive entries added since
    // it began. product: the product's name for a task of the corvan section, else empty.
    void endTask(const std::string& section, const std::string& product, const TiXmlElement& task,
                 const TiXmlElement& result, std::vector<std::string> entries);
    // A failure of the run itself, said once however often it happens.
    void addRunProblem(const std::string& text);

    // The run has ended so: its end time, outcome and the facts its results told.
    void endRun(report::RunOutcome outcome);
    // The record with the archive's entries as its directory holds them now; laterEntries: the
    // entries the archive takes after the document written from it.
    report::RunRecord record(const std::vector<ZipDirectoryEntry>& directory, std::vector<std::string> laterEntries) const;

private:
    void noteFacts(const std::string& section, const std::string& product, const TiXmlElement& result);

    report::RunRecord record_;
    uint64_t startTime_ = 0;  // FILETIME
    uint32_t startTick_ = 0;
    uint32_t taskTick_ = 0;
    std::vector<std::vector<std::string>> taskEntryNames_;  // per task
    std::map<std::string, std::string> sha1ByEntry_;        // entryNameKey -> SHA-1
    std::vector<std::string> servicesRunning_;
    bool servicesCollected_ = false;
    std::vector<std::string> scannerKeysFound_;
    bool scannerKeysDumped_ = false;
};

}  // namespace zep
