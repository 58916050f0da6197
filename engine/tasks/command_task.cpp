#include "engine/tasks/command_task.h"

#include <algorithm>
#include <cctype>

#include "engine/tasks/command_runner.h"

namespace zep {
namespace {

// File names compare without case, as Windows compares them.
bool sameFileName(const std::string& a, const std::string& b) {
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
    if (c.pathFailed) return;
    c.output.reset(runCommand(c.application ? c.application->c_str() : nullptr, c.commandLine.c_str(),
                              c.childName.c_str(), c.outputFile ? c.outputFile->c_str() : nullptr, stopRequested,
                              &c.outputKept, allowance));
}

bool CommandWork::commandsIndependent() const {
    const std::vector<std::string> files = outputFiles();
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (sameFileName(files[i], files[j])) return false;
    return true;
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
