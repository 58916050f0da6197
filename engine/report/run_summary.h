#pragma once
// What both documents of a run say alike: its counts and the list of what needs attention, with
// the words for outcomes and kinds of problem.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/report/run_record.h"

namespace zep::report {

struct RunCounts {
    uint64_t tasks = 0;
    uint64_t succeeded = 0;
    uint64_t failed = 0;  // a time limit included
    uint64_t stopped = 0;
    uint64_t filesListed = 0;
    uint64_t filesCollected = 0;
    uint64_t filesCut = 0;
    uint64_t entries = 0;
    uint64_t bytes = 0;  // before compression
    uint64_t compressedBytes = 0;
};

RunCounts countRun(const RunRecord& run);

// One row of "needs attention": a problem of a task, or one of the run itself (task null).
struct AttentionRow {
    const TaskRecord* task = nullptr;
    std::string kind;  // kindName, or kRunProblemKind
    std::string subject;
    std::string text;
};

// Every problem of every task in configuration order, then those of the run.
std::vector<AttentionRow> attentionRows(const RunRecord& run);

// "finished", "stopped", "failed".
const char* outcomeName(RunOutcome outcome);
// "succeeded", "failed", "stopped", "time limit".
const char* outcomeName(TaskOutcome outcome);
// "failed", "stopped", "time limit", "not read", "exit code", "cut", "link not followed",
// "found nothing".
const char* kindName(Problem::Kind kind);
// The kind of a failure of the run itself.
constexpr const char* kRunProblemKind = "run";

}  // namespace zep::report
