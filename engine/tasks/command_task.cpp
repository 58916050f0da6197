#include "engine/tasks/command_task.h"

#include "engine/tasks/command_runner.h"

namespace zep {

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
    for (PreparedCommand& c : commands) {
        if (c.pathFailed) continue;
        c.output = runCommand(c.application ? c.application->c_str() : nullptr, c.commandLine.c_str(),
                              c.childName.c_str(), c.outputFile ? c.outputFile->c_str() : nullptr, stopRequested,
                              &c.outputKept, allowance);
    }
}

void CommandWork::reset() {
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

}  // namespace zep
