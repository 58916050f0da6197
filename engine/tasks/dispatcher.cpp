// The task dispatcher: recognises a task element by its name and performs its row.
#include <memory>
#include <optional>

#include "engine/core/helpers.h"
#include "engine/files/file_task_attributes.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/command_task.h"
#include "engine/tasks/task_table.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

// Texts set as attribute values: kArchived after archiving, kArchiveFailed inside an archive
// error, and the MSInfo texts as "Error" when the program path cannot be read.
const char kArchived[] = "Command output archived";
const char kArchiveFailed[] = "Failed to archive";
const char kMsInfoKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo";
const char kMsInfoMissing[] = "Could not find MSInfo32";
const char kMsInfoPathMissing[] = "MSInfo32 Path not found";
constexpr size_t kMsInfoPathSize = 260;

// Returns a copy of the task element with message set as its error, so the log keeps the element
// that was asked for; the error goes on the copy, not on task.
OwnedElement copyWithError(const TiXmlNode& task, MessageId message) {
    OwnedElement copy = cloneElement(task);
    setErrorMessage(copy.get(), message);
    return copy;
}

// The program "Path" of the MSInfo key, or the error text.
std::optional<std::string> msInfoProgram(bool view64, TiXmlElement* result) {
    // view64 selects the 64-bit registry view, and the caller passes isWow64 for it; otherwise the
    // process's own view is read.
    Registry::Key key;
    if (reg().open(RegRoot::LocalMachine, kMsInfoKey, view64 ? RegView::View64 : RegView::Own, regaccess::kQueryValue,
                   key) != err::kSuccess) {
        result->SetAttribute("Error", kMsInfoMissing);
        return std::nullopt;
    }
    RegValue value;
    if (reg().queryValue(key.get(), "Path", kMsInfoPathSize, value) != err::kSuccess) {
        result->SetAttribute("Error", kMsInfoPathMissing);
        return std::nullopt;
    }
    std::string path(value.data.begin(), value.data.end());
    // Data without a null byte is kept whole. Otherwise it is cut at the first null, so a value
    // stored with its terminator, or with bytes after it, yields only the path.
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    return path;
}

}  // namespace

// Expands outputPath, claims it and runs the command into it, then appends the command's element
// to parent and archives its output. When the expansion fails nothing runs, and only parent gets
// an "Error".
void Cdiagcore::ExecuteCmdWithFile(TiXmlElement* parent, const char* applicationName, const char* commandLine,
                                   const char* elementName, const std::string& outputPath) {
    const std::optional<std::string> path = expandEnvironment(outputPath.c_str());
    if (!path) {
        parent->SetAttribute("Error", kOutputPathFailed);
        return;
    }
    bool outputKept = false;
    claimOutputFile(*path);
    TiXmlElement* output = appendChild(
        *parent, runCommand(applicationName, commandLine, elementName, path->c_str(), progress.stopRequested, &outputKept));
    archiveCommandOutput(output, *path, outputKept);
}

void Cdiagcore::archiveCommandOutput(TiXmlElement* output, const std::string& path, bool outputKept) {
    // A command ended at the time limit or by a stop keeps its "Error" and still has its output
    // archived.
    const char* error = output->Attribute("Error");
    // An error with no kept output leaves nothing to archive, so the element keeps its error
    // alone.
    if (error && !outputKept) return;
    const ArchiveAddition added = logsArchive.addOutput(path);
    if (!added.added) {
        // Why the command ended early stays in the record.
        const std::string failure = failedToArchive(kArchiveFailed, added);
        // An earlier error E and the archive failure F become "E F"; without an earlier error, F
        // alone is set.
        output->SetAttribute("Error", error ? std::string(error) + " " + failure : failure);
        return;
    }
    tempFiles.push_back(path);
    archivedFiles.push_back(path);
    output->SetAttribute("Success", kArchived);
    output->SetAttribute("OutputFile", path.c_str());
    nameArchiveEntry(*output, added);
}

// Builds the commands of a command row without running them. Output paths are expanded and claimed
// now; the caller then runs work, and finishCommandTask assembles the element. Any other kind
// returns work with no commands and no result.
std::unique_ptr<CommandWork> Cdiagcore::prepareCommandTask(const TaskRow& row, const char* outputDirectory) {
    auto work = std::make_unique<CommandWork>();
    work->row = &row;
    // Appends one command. An empty row application leaves p.application unset, so the command
    // line names the program.
    const auto command = [&](const CommandRow& c, std::string commandLine) -> PreparedCommand& {
        PreparedCommand& p = work->commands.emplace_back();
        if (!c.application.empty()) p.application = c.application;
        p.commandLine = std::move(commandLine);
        p.childName = c.childName;
        return p;
    };

    switch (row.kind) {
    case TaskKind::ElementCommand: {
        // No result element is made: the single command's output becomes the task's element, named
        // after the row.
        PreparedCommand& p = command(row.commands.front(), row.commands.front().commandLine);
        p.childName = row.name;
        break;
    }

    case TaskKind::NtfsSecurity:
        work->result = std::make_unique<TiXmlElement>(row.name);
        for (const CommandRow& c : row.commands) command(c, c.commandLine);
        break;

    case TaskKind::FileCommands:
    case TaskKind::HostLookups: {
        work->result = std::make_unique<TiXmlElement>(row.name);
        // HostLookups rows hold no commands of their own; they are built from taskSettings on each
        // call.
        const std::vector<CommandRow> commands = row.kind == TaskKind::HostLookups ? hostLookupCommands() : row.commands;
        for (const CommandRow& c : commands) {
            PreparedCommand& p = command(c, c.commandLine);
            p.outputFile = expandEnvironment(getArchiveName(outputDirectory, c.outputFile).c_str());
            // A command whose path does not expand still keeps its place, and finishCommandTask
            // reports it with kOutputPathFailed instead of an output.
            p.pathFailed = !p.outputFile;
            if (p.outputFile) claimOutputFile(*p.outputFile);
        }
        break;
    }

    case TaskKind::SelfWriting: {
        work->result = std::make_unique<TiXmlElement>(row.name);
        const CommandRow& c = row.commands.front();
        std::optional<std::string> program;
        if (row.writer == SelfWriter::MsInfo) {
            program = msInfoProgram(isWow64, work->result.get());
            // Without the MSInfo program no command is prepared; the result keeps the error that
            // msInfoProgram set on it and is returned as it stands.
            if (!program) break;
        }
        // The command writes the file itself: its path ends the command line.
        work->selfWrittenFile = expandEnvironment(getArchiveName(outputDirectory, c.outputFile).c_str());
        if (!work->selfWrittenFile) break;
        claimOutputFile(*work->selfWrittenFile);
        PreparedCommand& p = command(c, c.commandLine);
        p.writesItsOwnFile = true;
        // Replaces the row's empty application with the MSInfo program from the registry, or with
        // none for the other writers.
        p.application = program;
        break;
    }

    default:
        break;
    }
    return work;
}

OwnedElement Cdiagcore::finishCommandTask(CommandWork& work) {
    const TaskRow& row = *work.row;
    // This is an ElementCommand row: its one command's output element is the whole result.
    if (!work.result) return std::move(work.commands.front().output);
    TiXmlElement* result = work.result.get();
    for (PreparedCommand& c : work.commands) {
        // The error goes on the shared result element, so several failed paths leave a single
        // "Error".
        if (c.pathFailed) {
            result->SetAttribute("Error", kOutputPathFailed);
            continue;
        }
        TiXmlElement* output = appendChild(*result, std::move(c.output));
        // Only commands with an output file are archived; NtfsSecurity outputs stay in the log as
        // children.
        if (c.outputFile) archiveCommandOutput(output, *c.outputFile, c.outputKept);
    }
    // The self-written file is archived after all the commands. GroupPolicy reports it as
    // "Success", and the other writers as "Status".
    if (row.kind == TaskKind::SelfWriting && work.selfWrittenFile) {
        const std::string& path = *work.selfWrittenFile;
        const ArchiveAddition added = logsArchive.addOutput(path);
        if (!added.added) {
            result->SetAttribute("Error", failedToArchive(kArchiveFailed, added));
        } else {
            tempFiles.push_back(path);
            archivedFiles.push_back(path);
            result->SetAttribute(row.writer == SelfWriter::GroupPolicy ? "Success" : "Status", kArchived);
            result->SetAttribute("OutputFile", path.c_str());
            nameArchiveEntry(*result, added);
        }
    }
    return std::move(work.result);
}

// Finds the row by the element's name and returns the element for the log. An unknown name, or a
// guarded row on Windows 9x, yields a copy of the task with an error.
OwnedElement Cdiagcore::processTask(TiXmlNode* task, const char* outputDirectory) {
    const TaskRow* row = findTaskRow(task->ValueStr());
    if (!row) return copyWithError(*task, MessageId::UnrecognisedNode);
    if (row->guarded && isWindows9x()) return copyWithError(*task, MessageId::NotOnWindows9x);

    switch (row->kind) {
    case TaskKind::Collector:
        return row->collect();

    case TaskKind::ElementCommand:
    case TaskKind::NtfsSecurity:
    case TaskKind::FileCommands:
    case TaskKind::HostLookups:
    case TaskKind::SelfWriting: {
        const std::unique_ptr<CommandWork> work = prepareCommandTask(*row, outputDirectory);
        work->run(progress.stopRequested, nullptr);
        return finishCommandTask(*work);
    }

    case TaskKind::CollectReg:
        return collectRegRow(*task->ToElement(), outputDirectory);

    case TaskKind::EventLog:
        return eventLogRow(*task->ToElement());

    case TaskKind::DatabaseQueries:
        return getInfoFromDataBase(row->name);

    case TaskKind::CollectFiles:
    case TaskKind::ListFiles: {
        // An attribute error returns the copy with that error, and no file is listed or collected.
        const FileTaskAttributes a = readFileTaskAttributes(*task->ToElement(), maxFileSize);
        OwnedElement copy = cloneElement(*task);
        if (!a.error.empty()) {
            copy->SetAttribute("Error", a.error.c_str());
            return copy;
        }
        if (row->kind == TaskKind::ListFiles)
            return processTaskListFiles(a.reg, a.path, a.recursive, a.checksums, std::move(copy));
        return processTaskCollectFiles(a.reg, a.path, a.recursive, a.checksums, std::move(copy), a.sizeLimit,
                                       a.noTruncate, a.age);
    }
    }
    return copyWithError(*task, MessageId::UnrecognisedNode);
}
