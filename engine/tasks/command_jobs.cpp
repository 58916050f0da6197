#include "engine/core/command_jobs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/helpers.h"
#include "engine/files/registry_path.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/command_task.h"
#include "engine/tasks/settings.h"
#include "engine/tasks/task_table.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

struct CommandJobs::Job {
    TiXmlElement* task = nullptr;
    // The prepared commands; none for a task that runs in its place.
    std::unique_ptr<CommandWork> work;
    std::unique_ptr<Allowance> allowance;
    State state = State::Waiting;
    // The early run cannot stand as the result: its output passed the shared room, or it
    // failed; the task runs once more in its turn.
    bool runAgain = false;
    // The commands ran to their end with no stop asked for meanwhile.
    bool finishedBeforeStop = false;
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
                inPlace = !outputFiles.insert(upperCase(file)).second || inPlace;
            if (inPlace) {
                job->work.reset();
            } else {
                job->allowance = std::make_unique<Allowance>(*this);
                ++early;
            }
        }
        section.push_back(std::move(job));
    }
    {
        std::lock_guard<Mutex> lock(mutex_);
        section_ = std::move(section);
        turn_ = 0;
        const size_t wanted = std::min<size_t>(jobs_ - 1, early);
        while (workers_.size() < wanted) workers_.emplace_back([this] { serve(); });
    }
    changed_.notify_all();
}

// A worker runs the earliest waiting command task, one at a time, until the run ends; none
// starts once a stop is asked for.
void CommandJobs::serve() {
    // Redirection is switched off per thread: the commands see the real system folders, as
    // those started by the collecting thread do.
    if (sys().isWow64()) sys().disableFsRedirection();
    std::unique_lock<Mutex> lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        changed_.wait(lock, [&] { return closing_ || (job = nextForWorker()) != nullptr; });
        if (closing_) return;
        job->state = State::Running;
        lock.unlock();
        runEarly(*job);
        lock.lock();
        job->state = State::Done;
        changed_.notify_all();
    }
}

CommandJobs::Job* CommandJobs::nextForWorker() {
    if (e_.progress.stopRequested) return nullptr;
    for (size_t i = turn_; i < section_.size(); ++i)
        if (section_[i]->work && section_[i]->state == State::Waiting) return section_[i].get();
    return nullptr;
}

void CommandJobs::runEarly(Job& job) {
    try {
        job.work->run(e_.progress.stopRequested, job.allowance.get());
        job.runAgain = job.allowance->refused();
    } catch (...) {
        // Run again in its turn on the collecting thread, where a failure shows as it always has.
        job.runAgain = true;
    }
    job.finishedBeforeStop = !e_.progress.stopRequested && !job.runAgain;
}

CommandJobs::Job* CommandJobs::find(const TiXmlElement* task) {
    for (size_t i = turn_; i < section_.size(); ++i)
        if (section_[i]->task == task) return section_[i].get();
    return nullptr;
}

OwnedElement CommandJobs::result(const TiXmlElement* task) {
    std::unique_lock<Mutex> lock(mutex_);
    Job* job = find(task);
    if (!job) return nullptr;
    while (section_[turn_].get() != job) ++turn_;
    ++turn_;
    if (!job->work) {
        job->state = State::Taken;
        return nullptr;
    }
    job->allowance->release();
    // Not started yet: it runs here, in its place.
    if (job->state != State::Waiting) changed_.wait(lock, [&] { return job->state == State::Done; });
    const bool runHere = job->state == State::Waiting || job->runAgain;
    job->state = State::Taken;
    std::unique_ptr<CommandWork> work = std::move(job->work);
    lock.unlock();
    if (runHere) {
        work->reset();
        work->run(e_.progress.stopRequested, nullptr);
    }
    return e_.finishCommandTask(*work);
}

bool CommandJobs::finishedEarly(const TiXmlElement* task) {
    std::lock_guard<Mutex> lock(mutex_);
    const Job* job = find(task);
    return job && job->work && job->state == State::Done && job->finishedBeforeStop;
}

void CommandJobs::endSection() {
    std::unique_lock<Mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return std::none_of(section_.begin(), section_.end(),
                            [](const std::unique_ptr<Job>& job) { return job->state == State::Running; });
    });
    for (const std::unique_ptr<Job>& job : section_)
        if (job->state == State::Done) discard(*job);
    section_.clear();
    turn_ = 0;
}

// A result that no log will show leaves no file behind.
void CommandJobs::discard(Job& job) {
    job.allowance->release();
    for (const std::string& file : job.work->outputFiles()) fs().deleteFile(file);
    job.work.reset();
    job.state = State::Taken;
}
