#include "engine/core/command_jobs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <string>

#include "engine/core/helpers.h"
#include "engine/files/registry_path.h"
#include "engine/tasks/command_durations.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/command_task.h"
#include "engine/tasks/settings.h"
#include "engine/tasks/staging_folder.h"
#include "engine/tasks/task_table.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

struct CommandJobs::Job {
    TiXmlElement* task = nullptr;
    // The prepared commands; none for a task that runs in its place.
    std::unique_ptr<CommandWork> work;
    std::unique_ptr<Allowance> allowance;
    // One per prepared command. The commands of a task run one by one, each on whichever
    // thread is free; a task whose commands write the same file runs them in order.
    std::vector<State> commands;
    // Their typical durations: of the commands free to start, the longest starts first.
    std::vector<uint32_t> durations;
    bool inOrder = false;
    bool taken = false;
    // The early run cannot stand as the result: an output passed the shared room, or a
    // command failed to run; the task runs once more in its turn.
    bool runAgain = false;
    // A command of it ended after a stop was asked for.
    bool stopSeen = false;
    // When its first command started (tick count), for the time the task took.
    std::optional<uint32_t> firstStart;

    bool any(State s) const { return std::find(commands.begin(), commands.end(), s) != commands.end(); }
    bool finished() const { return !any(State::Waiting) && !any(State::Running); }
    // The next command a thread may take: the longest waiting one (the first of equals), or
    // the first waiting one when the commands run in order and none of them is running.
    std::optional<size_t> nextCommand() const {
        if (inOrder && any(State::Running)) return std::nullopt;
        std::optional<size_t> next;
        for (size_t i = 0; i < commands.size(); ++i) {
            if (commands[i] != State::Waiting || (next && durations[i] <= durations[*next])) continue;
            next = i;
            if (inOrder) break;
        }
        return next;
    }
};

// The element-mode output of a command that runs before its turn counts against the room
// that one output has; once its task is in turn, only its own limit applies, as for a
// command run in its place. An output refused here makes its task run again in its turn.
class CommandJobs::Allowance : public OutputAllowance {
public:
    explicit Allowance(CommandJobs& owner) : owner_(owner) {}

    bool take(uint64_t bytes) override {
        std::lock_guard<Mutex> lock(owner_.heldMutex_);
        if (inTurn_) return true;
        if (owner_.held_ + bytes > taskSettings().elementModeMemoryLimit) {
            refused_ = true;
            return false;
        }
        owner_.held_ += bytes;
        mine_ += bytes;
        return true;
    }
    // The output is no longer held for later: in turn, or given up.
    void release() {
        std::lock_guard<Mutex> lock(owner_.heldMutex_);
        inTurn_ = true;
        owner_.held_ -= mine_;
        mine_ = 0;
    }
    bool refused() {
        std::lock_guard<Mutex> lock(owner_.heldMutex_);
        return refused_;
    }

private:
    CommandJobs& owner_;
    bool inTurn_ = false;
    bool refused_ = false;
    uint64_t mine_ = 0;
};

namespace {

// File names compare without case, as Windows compares them.
std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A folder that stands where an output file belongs: in its turn the command is ended at once
// with the reason, as in a run of one at a time; run ahead, it would run whole.
bool isFolder(const std::string& path) {
    const uint32_t attributes = fs().attributes(path);
    return attributes != attr::kInvalid && (attributes & attr::kDirectory);
}

}  // namespace

CommandJobs::CommandJobs(Cdiagcore& engine, const char* outputDirectory, uint32_t jobs)
    : e_(engine), outputDirectory_(outputDirectory), jobs_(std::clamp<uint32_t>(jobs, 1, kMaxCommandJobs)) {}

CommandJobs::~CommandJobs() {
    endSection();
    {
        std::lock_guard<Mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

StagingFolder& CommandJobs::staging() {
    if (!staging_) staging_ = std::make_unique<StagingFolder>();
    return *staging_;
}

void CommandJobs::beginSection(const std::vector<TiXmlElement*>& tasks) {
    if (jobs_ == 1) return;
    std::vector<std::unique_ptr<Job>> section;
    // A "reglog" sequence may span sections: it starts from the state the run is in.
    bool regLogActive = e_.regLogActive;
    std::string regLogName = e_.regLogName;
    size_t early = 0;
    // Output files that the commands of the section write: a task that writes one again (the
    // same task twice) waits for its turn, so that the file is replaced as one at a time would.
    std::set<std::string> outputFiles;
    for (TiXmlElement* task : tasks) {
        auto job = std::make_unique<Job>();
        job->task = task;
        const bool inRegLog = regLogActive;
        if (std::strcmp(task->Value(), "CollectReg") == 0) chooseRegistryDumpFile(*task, regLogActive, regLogName);
        const TaskRow* row = findTaskRow(task->ValueStr());
        if (row && CommandWork::isCommandRow(*row) && !(row->guarded && isWindows9x())) {
            try {
                job->work = e_.prepareCommandTask(*row, outputDirectory_);
            } catch (const TempFolderError&) {
                // Runs in its place, where the failure is recorded on its result.
            }
        }
        if (job->work) {
            bool inPlace = inRegLog;
            for (const std::string& file : job->work->outputFiles())
                inPlace = !outputFiles.insert(upperCase(file)).second || isFolder(file) || inPlace;
            // Its files stay out of sight until its turn; where they cannot, it waits for its turn.
            inPlace = inPlace || !job->work->stageIn(staging());
            if (inPlace) {
                job->work.reset();
            } else {
                job->allowance = std::make_unique<Allowance>(*this);
                job->inOrder = !job->work->commandsIndependent();
                for (const PreparedCommand& command : job->work->commands) {
                    job->commands.push_back(command.pathFailed ? State::Done : State::Waiting);
                    job->durations.push_back(typicalDuration(command));
                }
                ++early;
            }
        }
        section.push_back(std::move(job));
    }
    {
        std::lock_guard<Mutex> lock(mutex_);
        section_ = std::move(section);
        turn_ = 0;
        const size_t wanted = early > 0 ? jobs_ : 0;
        while (workers_.size() < wanted) workers_.emplace_back([this] { serve(); });
    }
    changed_.notify_all();
}

// A worker runs the waiting command that is to start next, one at a time, until the run ends;
// none starts once a stop is asked for.
void CommandJobs::serve() {
    // Redirection is switched off per thread: the commands see the real system folders, as
    // those started by the collecting thread do.
    if (sys().isWow64()) sys().disableFsRedirection();
    std::unique_lock<Mutex> lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        size_t command = 0;
        changed_.wait(lock, [&] { return closing_ || (job = nextForWorker(command)) != nullptr; });
        if (closing_) return;
        runCommandOf(*job, command, lock, true);
    }
}

// While fewer than `jobs` commands run: the longest known command of the section first, so
// that the section ends with it rather than after it; among equals the task in turn (the
// collecting thread waits for it), then those after it in their order.
CommandJobs::Job* CommandJobs::nextForWorker(size_t& command) {
    if (e_.progress.stopRequested || running_ >= jobs_) return nullptr;
    Job* chosen = nullptr;
    for (size_t i = turn_ > 0 ? turn_ - 1 : 0; i < section_.size(); ++i) {
        Job& job = *section_[i];
        if (!job.work || job.taken) continue;
        const std::optional<size_t> next = job.nextCommand();
        if (next && (!chosen || job.durations[*next] > chosen->durations[command])) {
            chosen = &job;
            command = *next;
        }
    }
    return chosen;
}

// Runs one command of the job with the lock released. An early run counts its output against
// the shared room; a failure to run makes the task run again in its turn, where it shows as it
// always has.
void CommandJobs::runCommandOf(Job& job, size_t command, std::unique_lock<Mutex>& lock, bool early) {
    job.commands[command] = State::Running;
    ++running_;
    if (!job.firstStart) job.firstStart = sys().tickCount();
    CommandWork& work = *job.work;
    lock.unlock();
    std::exception_ptr failure;
    try {
        work.runOne(command, e_.progress.stopRequested, early ? job.allowance.get() : nullptr);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool stopSeen = e_.progress.stopRequested;
    lock.lock();
    job.commands[command] = State::Done;
    --running_;
    job.runAgain = job.runAgain || failure != nullptr;
    job.stopSeen = job.stopSeen || stopSeen;
    changed_.notify_all();
    // In its turn the failure is the task's own, as in a run of one command at a time.
    if (failure && !early) std::rethrow_exception(failure);
}

CommandJobs::Job* CommandJobs::find(const TiXmlElement* task) {
    for (size_t i = turn_; i < section_.size(); ++i)
        if (section_[i]->task == task) return section_[i].get();
    return nullptr;
}

OwnedElement CommandJobs::result(const TiXmlElement* task, std::optional<uint32_t>* startedAt) {
    std::unique_lock<Mutex> lock(mutex_);
    Job* job = find(task);
    if (!job) return nullptr;
    while (section_[turn_].get() != job) ++turn_;
    ++turn_;
    if (!job->work) {
        job->taken = true;
        return nullptr;
    }
    job->allowance->release();
    // A command of it that nobody has started runs here, in its place, when fewer than `jobs`
    // run (the workers take it as well) or once a stop is asked for (they start none then).
    for (;;) {
        const std::optional<size_t> next = job->nextCommand();
        if (next && (running_ < jobs_ || e_.progress.stopRequested)) {
            runCommandOf(*job, *next, lock, false);
            continue;
        }
        if (job->finished()) break;
        changed_.wait(lock);
    }
    job->taken = true;
    if (startedAt) *startedAt = job->firstStart;
    const bool runAgain = job->runAgain || job->allowance->refused();
    std::unique_ptr<CommandWork> work = std::move(job->work);
    lock.unlock();
    if (runAgain) {
        work->reset();
        work->run(e_.progress.stopRequested, nullptr);
    }
    work->moveIntoPlace();
    return e_.finishCommandTask(*work);
}

bool CommandJobs::finishedEarly(const TiXmlElement* task) {
    std::lock_guard<Mutex> lock(mutex_);
    const Job* job = find(task);
    return job && job->work && job->finished() && !job->stopSeen && !job->runAgain && !job->allowance->refused();
}

void CommandJobs::endSection() {
    std::unique_lock<Mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return std::none_of(section_.begin(), section_.end(),
                            [](const std::unique_ptr<Job>& job) { return job->any(State::Running); });
    });
    for (const std::unique_ptr<Job>& job : section_)
        if (job->work && !job->taken) discard(*job);
    section_.clear();
    turn_ = 0;
}

// A result that no log will show leaves no file behind: its files never left the staging folder.
void CommandJobs::discard(Job& job) {
    job.allowance->release();
    job.work->deleteStaged();
    job.work.reset();
    job.taken = true;
}
