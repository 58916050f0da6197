/*
 * Computes what the report page and the manifest both say: totals, the attention list, and the
 * words for outcomes and problem kinds. countRun walks the tasks and then the archive entries once
 * each and sums their fields. attentionRows flattens each task's problems in task order, then
 * appends the run's own failures with a null task. Each task row keeps a pointer into run.tasks,
 * so the record must outlive the rows and its task vector must not change while they are used. The
 * name functions return string literals and never null.
 */
#include "engine/report/run_summary.h"

namespace zep::report {

RunCounts countRun(const RunRecord& run) {
    RunCounts counts;
    for (const TaskRecord& task : run.tasks) {
        ++counts.tasks;
        switch (task.outcome) {
            case TaskOutcome::Succeeded: ++counts.succeeded; break;
            case TaskOutcome::Failed:
            // A time limit counts as a failure, so succeeded, failed and stopped always add up to
            // tasks.
            case TaskOutcome::TimeLimit: ++counts.failed; break;
            case TaskOutcome::Stopped: ++counts.stopped; break;
        }
        counts.filesListed += task.filesListed;
        counts.filesCollected += task.filesCollected;
        counts.filesCut += task.filesCut;
    }
    // Bytes sum the uncompressed and compressed sizes of every entry, including any with a size of
    // zero.
    for (const EntryRecord& entry : run.entries) {
        ++counts.entries;
        counts.bytes += entry.size;
        counts.compressedBytes += entry.compressedSize;
    }
    return counts;
}

std::vector<AttentionRow> attentionRows(const RunRecord& run) {
    std::vector<AttentionRow> rows;
    for (const TaskRecord& task : run.tasks)
        for (const Problem& problem : task.problems) rows.push_back({&task, kindName(problem.kind), problem.subject, problem.text});
    // Run failures have no task and an empty subject, and kRunProblemKind stands as their kind.
    for (const std::string& problem : run.runProblems) rows.push_back({nullptr, kRunProblemKind, "", problem});
    return rows;
}

const char* outcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Finished: return "finished";
        case RunOutcome::Stopped: return "stopped";
        case RunOutcome::Failed: return "failed";
    }
    // Only a value outside the named cases gets here, and it yields an empty string rather than
    // null.
    return "";
}

const char* outcomeName(TaskOutcome outcome) {
    switch (outcome) {
        case TaskOutcome::Succeeded: return "succeeded";
        case TaskOutcome::Failed: return "failed";
        case TaskOutcome::Stopped: return "stopped";
        case TaskOutcome::TimeLimit: return "time limit";
    }
    return "";
}

const char* kindName(Problem::Kind kind) {
    switch (kind) {
        case Problem::Kind::Failed: return "failed";
        case Problem::Kind::Stopped: return "stopped";
        case Problem::Kind::TimeLimit: return "time limit";
        case Problem::Kind::ItemNotRead: return "not read";
        case Problem::Kind::ExitCode: return "exit code";
        case Problem::Kind::Cut: return "cut";
        case Problem::Kind::LinkNotFollowed: return "link not followed";
        case Problem::Kind::FoundNothing: return "found nothing";
    }
    return "";
}

}  // namespace zep::report
