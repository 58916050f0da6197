// The "EventLog" task: a backup of one event log, made in the temporary folder, archived and
// deleted.
#include "engine/files/event_log.h"

#include <memory>
#include <optional>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/zep.h"
#include "platform/new_file.h"
#include "platform/platform.h"

using namespace zep;

namespace {

const char kBackupStopped[] = "The collection was stopped before the event log was copied.";

// Windows Vista and later keep their logs in the newer format; a system whose version cannot
// be read counts as older.
const char* backupExtension() {
    const std::optional<OsVersion> v = readOsVersion();
    return v && v->major > 5 ? ".evtx" : ".evt";
}

}  // namespace

uint32_t zep::backupEventLog(const std::string& source, const std::string& path, const std::atomic<bool>& stop) {
    return eventLogs().backup(source, path, stop);
}

OwnedElement Cdiagcore::eventLogRow(const TiXmlElement& task) {
    return processTaskEventLog(task.Attribute("source"), cloneElement(task));
}

OwnedElement Cdiagcore::processTaskEventLog(const char* source, OwnedElement taskCopy) {
    const char* extension = backupExtension();
    if (!source) {
        setErrorMessage(taskCopy.get(), MessageId::SourceAttributeMissing);
        return taskCopy;
    }
    // The source names the file too; it must not lead the backup (and its deletion) out of
    // the temporary folder.
    const std::string path = getTempFolder() + "zep-EventLog-" + fileNameSafe(source) + extension;
    OwnedElement result;
    // A backup left by an interrupted run would make this one fail: the service writes no
    // backup over an existing file. The file is this task's own name in the temporary folder;
    // a link there goes as the link it is, so that the service does not write through it.
    freeFileName(path);
    const uint32_t backedUp = backupEventLog(source, path, progress.stopRequested);
    if (backedUp == err::kCancelled) {
        // The backup the system may still be writing deletes its own file when it ends.
        taskCopy->SetAttribute("Error", kBackupStopped);
        return taskCopy;
    }
    const ArchiveAddition added = backedUp == err::kSuccess ? logsArchive.addOutput(path) : ArchiveAddition{};
    if (backedUp != err::kSuccess) {
        setErrorMessage(taskCopy.get(), MessageId::EventLogNotCopied);
    } else if (!added.added) {
        taskCopy->SetAttribute("Error", failedToArchive(messageText(MessageId::NotSavedToArchive), added));
    } else {
        archivedFiles.push_back(path);
        if (filesChanged) filesChanged(filesChangedContext);
        result = std::make_unique<TiXmlElement>("EventLog");
        result->SetAttribute("source", source);
        result->SetAttribute("path", escapeControlChars(path.c_str()));
        nameArchiveEntry(*result, added);
    }
    fs().deleteFile(path);
    return result ? std::move(result) : std::move(taskCopy);
}
