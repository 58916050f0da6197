/*
 * Runs a command task's prepared commands and decides where their output files land. When stageIn
 * has given a command a staged path, the command writes there; otherwise it writes the file in its
 * place. moveIntoPlace then moves each staged file that exists to its place, and deleteStaged
 * drops staged files (reset calls it too), so a run can be repeated. commandsIndependent compares
 * the output paths without case, to tell whether runOne may run several commands at once.
 */
#include "engine/tasks/command_task.h"

#include <algorithm>
#include <cctype>

#include "engine/core/output_file.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/staging_folder.h"
#include "platform/new_file.h"
#include "platform/platform.h"

namespace zep {
namespace {

// The file a command writes: the staged one while it runs ahead, else the one in its place.
const std::optional<std::string>& writtenFile(const std::optional<std::string>& staged,
                                              const std::optional<std::string>& inPlace) {
    // Returns a reference to one of its arguments, so both must outlive its use; the members
    // passed here do.
    return staged ? staged : inPlace;
}

// A staged file counts as written once its attributes can be read; a command that never created it
// leaves nothing to move.
bool written(const std::string& path) { return fs().attributes(path) != attr::kInvalid; }

// File names compare without case, as Windows compares them.
bool sameFileName(const std::string& a, const std::string& b) {
    // The size check comes first, so std::equal never reads past the end of b. Characters go
    // through unsigned char because toupper is undefined for negative values. For example,
    // "Out.TXT" and "out.txt" compare equal.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool CommandWork::isCommandRow(const TaskRow& row) {
    switch (row.kind) {
    case TaskKind::ElementCommand:
    case TaskKind::NtfsSecurity:
    case TaskKind::FileCommands:
    case TaskKind::HostLookups:
    case TaskKind::SelfWriting:
        return true;
    default:
        return false;
    }
}

void CommandWork::run(const std::atomic<bool>& stopRequested, OutputAllowance* allowance) {
    for (size_t i = 0; i < commands.size(); ++i) runOne(i, stopRequested, allowance);
}

void CommandWork::runOne(size_t index, const std::atomic<bool>& stopRequested, OutputAllowance* allowance) {
    PreparedCommand& c = commands[index];
    // A command whose output path did not expand keeps an empty output and is not run.
    if (c.pathFailed) return;
    std::string commandLine = c.commandLine;
    if (c.writesItsOwnFile) {
        // A writesItsOwnFile command needs selfWrittenFile to be set, because the chosen path is
        // dereferenced unchecked.
        const std::string& file = *writtenFile(stagedSelfWrittenFile, selfWrittenFile);
        // The command follows a link at the name: what stands there goes first.
        freeFileName(file);
        // The path is quoted so that a folder with blanks reaches the command as one word.
        commandLine += "\"" + file + "\"";
    }
    // A null output file makes runCommand work in element mode.
    const std::optional<std::string>& outputFile = writtenFile(c.stagedFile, c.outputFile);
    c.output = runCommand(c.application ? c.application->c_str() : nullptr, commandLine.c_str(), c.childName.c_str(),
                          outputFile ? outputFile->c_str() : nullptr, stopRequested, &c.outputKept, allowance);
}

bool CommandWork::commandsIndependent() const {
    // The self-written file is among the compared files, so a command writing "a.log" conflicts
    // with a self-written "A.LOG".
    const std::vector<std::string> files = outputFiles();
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (sameFileName(files[i], files[j])) return false;
    return true;
}

void CommandWork::reset() {
    deleteStaged();
    for (PreparedCommand& c : commands) {
        c.output.reset();
        c.outputKept = false;
    }
}

std::vector<std::string> CommandWork::outputFiles() const {
    std::vector<std::string> files;
    for (const PreparedCommand& c : commands)
        if (c.outputFile) files.push_back(*c.outputFile);
    if (selfWrittenFile) files.push_back(*selfWrittenFile);
    return files;
}

bool CommandWork::stageIn(StagingFolder& staging) {
    // Every staged path is computed before any member changes, so a failure returns with nothing
    // changed.
    std::vector<std::optional<std::string>> staged;
    for (const PreparedCommand& c : commands) {
        staged.push_back(c.outputFile ? staging.pathFor(*c.outputFile) : std::nullopt);
        if (c.outputFile && !staged.back()) return false;
    }
    std::optional<std::string> stagedSelfWritten;
    if (selfWrittenFile) {
        stagedSelfWritten = staging.pathFor(*selfWrittenFile);
        if (!stagedSelfWritten) return false;
    }
    for (size_t i = 0; i < commands.size(); ++i) commands[i].stagedFile = std::move(staged[i]);
    stagedSelfWrittenFile = std::move(stagedSelfWritten);
    return true;
}

void CommandWork::moveIntoPlace() {
    for (PreparedCommand& c : commands) {
        // A file is skipped when it was not staged, was never written, or moved successfully.
        if (!c.stagedFile || !written(*c.stagedFile) || zep::moveIntoPlace(*c.stagedFile, *c.outputFile)) continue;
        // The error is read before deleteFile, because deleteFile could replace the system's last
        // error.
        const uint32_t error = sys().lastError();
        fs().deleteFile(*c.stagedFile);
        if (c.output) c.output->SetAttribute("Error", cannotCreateText(*c.outputFile, error));
        // The output is gone, so none of it is kept.
        c.outputKept = false;
    }
    // A self-written file that cannot take its place is missing there, which its archiving tells.
    if (stagedSelfWrittenFile && written(*stagedSelfWrittenFile) &&
        !zep::moveIntoPlace(*stagedSelfWrittenFile, *selfWrittenFile))
        fs().deleteFile(*stagedSelfWrittenFile);
}

void CommandWork::deleteStaged() {
    for (const PreparedCommand& c : commands)
        if (c.stagedFile) fs().deleteFile(*c.stagedFile);
    if (stagedSelfWrittenFile) fs().deleteFile(*stagedSelfWrittenFile);
}

}  // namespace zep
