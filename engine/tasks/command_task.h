#pragma once
// A task of the command rows in three steps, so that its commands may run on another thread
// while the results, archive entries and engine lists are still made in configuration order:
// prepare (collecting thread: names, paths, registry lookups), run (any thread: only the
// commands) and finish (collecting thread: archive additions and outcome attributes).
#include <tinyxml.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/owned_element.h"
#include "engine/tasks/task_table.h"

namespace zep {

class OutputAllowance;
class StagingFolder;

struct PreparedCommand {
    std::optional<std::string> application;
    std::string commandLine;  // a self-writing command's without the path of its file
    std::string childName;
    std::optional<std::string> outputFile;  // file mode, in its place; none: element mode
    std::optional<std::string> stagedFile;  // run ahead: where the output file is written until its turn
    bool writesItsOwnFile = false;          // the command line ends with the self-written file's path
    bool pathFailed = false;                // the output path did not expand: nothing is run
    OwnedElement output;                    // after the run
    bool outputKept = false;                // file mode: a cut command's output is still in its file
};

struct CommandWork {
    const TaskRow* row = nullptr;
    // The task's element; none for a task whose one output element is its result.
    OwnedElement result;
    std::vector<PreparedCommand> commands;
    // Self-writing rows: the file the command writes, to be archived, in its place; and where the
    // command writes it until its turn when it runs ahead.
    std::optional<std::string> selfWrittenFile;
    std::optional<std::string> stagedSelfWrittenFile;

    // Whether a row of this kind runs external commands (and only that).
    static bool isCommandRow(const TaskRow& row);
    // Runs the commands in order; on any thread. allowance: shared room for element-mode
    // output of a command that runs before its turn (none: only each output's own limit).
    void run(const std::atomic<bool>& stopRequested, OutputAllowance* allowance);
    // Runs one of the commands. The commands of a task do not depend on one another, so they
    // may run on different threads at the same time when each writes a file of its own.
    void runOne(size_t index, const std::atomic<bool>& stopRequested, OutputAllowance* allowance);
    // Whether the commands may run side by side: no two of them write the same file.
    bool commandsIndependent() const;
    // Forgets what a run gave (its staged files deleted), so that it may run once more.
    void reset();
    // The files the commands wrote or were to write, in their places.
    std::vector<std::string> outputFiles() const;

    // Makes the commands write each file in the staging folder until moveIntoPlace; false, with
    // nothing changed, when a file cannot be staged there.
    bool stageIn(StagingFolder& staging);
    // Moves the staged files that the commands wrote to their places. A file-mode output that
    // cannot take its place is deleted and says why on its element.
    void moveIntoPlace();
    // Deletes the staged files: the result is not taken, or it runs again.
    void deleteStaged();
};

}  // namespace zep
