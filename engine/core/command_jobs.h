#pragma once
// The external commands of a section, up to `jobs` at a time: while the run works on one task,
// the commands of the command tasks that follow it may already run on worker threads, and those
// of the task in turn run side by side; each result is taken in its turn, so that logs, archive
// entries and progress come in configuration order. The files those commands write stay out of
// sight until their turn, so that no task sees them earlier than in a run of one at a time.
// The driver's view of them; they are prepared and run with the tasks, in tasks/command_jobs.cpp.
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/owned_element.h"
#include "platform/sync.h"

class Cdiagcore;

namespace zep {
struct CommandWork;
class StagingFolder;
}

class CommandJobs {
public:
    // jobs: how many commands may run at once; 1 runs every task in its place, on the caller's
    // thread, and starts no thread.
    CommandJobs(Cdiagcore& engine, const char* outputDirectory, uint32_t jobs);
    // Ends the workers; a command still running is ended by the stop flag that ended the run.
    ~CommandJobs();
    CommandJobs(const CommandJobs&) = delete;
    CommandJobs& operator=(const CommandJobs&) = delete;

    // The tasks of a section in the order they run (the tasks of each product in the corvan
    // section). Those of the command rows outside a "reglog" sequence may start early from now.
    void beginSection(const std::vector<TiXmlElement*>& tasks);
    // The task's result, taken in its turn: from its early run, or run here now. Null for a task
    // that is not one of the command rows started here: the caller runs it. startedAt, when
    // given, receives the tick count at which the task's first command started.
    zep::OwnedElement result(const TiXmlElement* task, std::optional<uint32_t>* startedAt = nullptr);
    // Whether the task's commands already ran to their end before a stop was asked for.
    bool finishedEarly(const TiXmlElement* task);
    // Waits for the commands still running (the stop flag ends them) and deletes the output
    // files of the results nobody took.
    void endSection();

private:
    enum class State { Waiting, Running, Done };
    struct Job;
    class Allowance;

    void serve();
    Job* nextForWorker(size_t& command);
    void runCommandOf(Job& job, size_t command, std::unique_lock<zep::Mutex>& lock, bool early);
    Job* find(const TiXmlElement* task);
    void discard(Job& job);
    // Where the commands that run ahead write their files until their turn; made when first needed.
    zep::StagingFolder& staging();

    Cdiagcore& e_;
    const char* outputDirectory_;
    uint32_t jobs_;
    zep::Mutex mutex_;
    zep::ConditionVariable changed_;
    std::vector<std::unique_ptr<Job>> section_;
    size_t turn_ = 0;  // jobs before this index have been taken
    uint32_t running_ = 0;  // commands running, on any thread: at most jobs_
    bool closing_ = false;
    std::vector<std::thread> workers_;
    // Element-mode output held by commands that run before their turn, against one limit.
    zep::Mutex heldMutex_;
    uint64_t held_ = 0;
    std::unique_ptr<zep::StagingFolder> staging_;
};
