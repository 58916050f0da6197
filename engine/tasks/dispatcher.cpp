// The task dispatcher: recognises a task element by its name and performs its row.
#include <memory>
#include <optional>

#include "engine/core/helpers.h"
#include "engine/files/file_task_attributes.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/task_table.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

const char kArchived[] = "Command output archived";
const char kArchiveFailed[] = "Failed to archive";
const char kMsInfoKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo";
const char kMsInfoMissing[] = "Could not find MSInfo32";
const char kMsInfoPathMissing[] = "MSInfo32 Path not found";
constexpr size_t kMsInfoPathSize = 260;

TiXmlElement* copyWithError(TiXmlNode* task, MessageId message) {
    auto* copy = task->Clone()->ToElement();
    setErrorMessage(copy, message);
    return copy;
}

const char* applicationOf(const CommandRow& command) {
    return command.application.empty() ? nullptr : command.application.c_str();
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// The program "Path" of the MSInfo key, or the error text.
std::optional<std::string> msInfoProgram(bool view64, TiXmlElement* result) {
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
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    return path;
}

}  // namespace

void Cdiagcore::ExecuteCmdWithFile(TiXmlElement* parent, const char* applicationName, const char* commandLine,
                                   const char* elementName, const std::string& outputPath) {
    const std::optional<std::string> path = expandEnvironment(outputPath.c_str());
    if (!path) {
        parent->SetAttribute("Error", "Could not create ouput file");
        return;
    }
    bool outputKept = false;
    TiXmlElement* output =
        runCommand(applicationName, commandLine, elementName, path->c_str(), progress.stopRequested, &outputKept);
    parent->LinkEndChild(output);
    // A command ended at the time limit or by a stop keeps its "Error" and still has its output
    // archived.
    if (output->Attribute("Error") && !outputKept) return;
    if (!logsArchive.addFile(*path, 0)) {
        output->SetAttribute("Error", kArchiveFailed);
        return;
    }
    tempFiles.push_back(*path);
    archivedFiles.push_back(*path);
    output->SetAttribute("Success", kArchived);
    output->SetAttribute("OutputFile", path->c_str());
}

TiXmlElement* Cdiagcore::processTask(TiXmlNode* task, const char* outputDirectory) {
    const TaskRow* row = findTaskRow(task->ValueStr());
    if (!row) return copyWithError(task, MessageId::UnrecognisedNode);
    if (row->guarded && isWindows9x()) return copyWithError(task, MessageId::NotOnWindows9x);

    switch (row->kind) {
    case TaskKind::Collector:
        return row->collect();

    case TaskKind::ElementCommand: {
        const CommandRow& c = row->commands.front();
        return runCommand(nullptr, c.commandLine.c_str(), row->name, nullptr, progress.stopRequested);
    }

    case TaskKind::NtfsSecurity: {
        auto* result = new TiXmlElement(row->name);
        for (const CommandRow& c : row->commands)
            result->LinkEndChild(
                runCommand(nullptr, c.commandLine.c_str(), c.childName.c_str(), nullptr, progress.stopRequested));
        return result;
    }

    case TaskKind::FileCommands:
    case TaskKind::HostLookups: {
        auto result = std::make_unique<TiXmlElement>(row->name);
        const std::vector<CommandRow> commands = row->kind == TaskKind::HostLookups ? hostLookupCommands() : row->commands;
        for (const CommandRow& c : commands)
            ExecuteCmdWithFile(result.get(), applicationOf(c), c.commandLine.c_str(), c.childName.c_str(),
                               getArchiveName(outputDirectory, c.outputFile));
        return result.release();
    }

    case TaskKind::SelfWriting: {
        auto owned = std::make_unique<TiXmlElement>(row->name);
        TiXmlElement* result = owned.get();
        const CommandRow& c = row->commands.front();
        std::optional<std::string> program;
        if (row->writer == SelfWriter::MsInfo) {
            program = msInfoProgram(isWow64, result);
            if (!program) return owned.release();
        }
        // The command writes the file itself; the path is quoted so that a folder with
        // blanks reaches it as one word.
        const std::optional<std::string> path = expandEnvironment(getArchiveName(outputDirectory, c.outputFile).c_str());
        owned.release();
        if (!path) return result;
        result->LinkEndChild(runCommand(program ? program->c_str() : nullptr, (c.commandLine + quoted(*path)).c_str(),
                                        c.childName.c_str(), nullptr, progress.stopRequested));
        if (!logsArchive.addFile(*path, 0)) {
            result->SetAttribute("Error", kArchiveFailed);
            return result;
        }
        tempFiles.push_back(*path);
        archivedFiles.push_back(*path);
        result->SetAttribute(row->writer == SelfWriter::GroupPolicy ? "Success" : "Status", kArchived);
        result->SetAttribute("OutputFile", path->c_str());
        return result;
    }

    case TaskKind::CollectReg:
        return collectRegRow(task->ToElement(), outputDirectory);

    case TaskKind::EventLog:
        return eventLogRow(task->ToElement());

    case TaskKind::DatabaseQueries:
        return getInfoFromDataBase(row->name);

    case TaskKind::CollectFiles:
    case TaskKind::ListFiles: {
        const FileTaskAttributes a = readFileTaskAttributes(*task->ToElement(), maxFileSize);
        auto* copy = task->Clone()->ToElement();
        if (!a.error.empty()) {
            copy->SetAttribute("Error", a.error.c_str());
            return copy;
        }
        if (row->kind == TaskKind::ListFiles)
            return processTaskListFiles(a.reg, a.path, a.recursive, a.checksums, copy);
        return processTaskCollectFiles(a.reg, a.path, a.recursive, a.checksums, copy, a.sizeLimit, a.noTruncate,
                                       a.age);
    }
    }
    return copyWithError(task, MessageId::UnrecognisedNode);
}
