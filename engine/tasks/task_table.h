#pragma once
// The engine's vocabulary of tasks: every task name, in the order in which a task element's
// name is compared, with the work of its row.
#include <string>
#include <vector>

#include "engine/core/owned_element.h"

namespace zep {

enum class TaskKind {
    Collector,        // asks the system directly
    ElementCommand,   // one command whose output lines form the result
    NtfsSecurity,     // several element-mode commands, one child each
    FileCommands,     // commands whose output is archived as files, one child each
    HostLookups,      // like FileCommands, with the host names of the engine's settings
    SelfWriting,      // one command that writes its output file itself
    DatabaseQueries,  // rows whose operations are added with their tasks
    CollectFiles,
    ListFiles,
    CollectReg,
    EventLog,
};

struct CommandRow {
    std::string application;  // empty: the first word of the command line names the program
    std::string commandLine;
    std::string childName;   // the element of this command's outcome
    std::string outputFile;  // file mode and self-writing rows: the output file's name
};

// How a self-writing row finds its program and names its outcome.
enum class SelfWriter { GroupPolicy, MsInfo, ServerFeatures };

struct TaskRow {
    const char* name;
    TaskKind kind;
    bool guarded = false;  // refused on Windows 95, 98 and ME
    OwnedElement (*collect)() = nullptr;
    std::vector<CommandRow> commands;
    SelfWriter writer = SelfWriter::GroupPolicy;
};

const std::vector<TaskRow>& taskTable();

// The row of a task name (exact and case-sensitive), or null.
const TaskRow* findTaskRow(const std::string& name);

// The "nslookup" commands for the host names of the engine's settings.
std::vector<CommandRow> hostLookupCommands();

}  // namespace zep
