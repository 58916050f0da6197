// The "EventLog" task: a backup of one event log, made in the temporary folder, archived and
// deleted.
#include "engine/files/event_log.h"

#include <memory>
#include <optional>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/zep.h"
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

TiXmlElement* Cdiagcore::eventLogRow(TiXmlElement* task) {
    return processTaskEventLog(task->Attribute("source"), task->Clone()->ToElement());
}

TiXmlElement* Cdiagcore::processTaskEventLog(const char* source, TiXmlElement* taskCopy) {
    std::unique_ptr<TiXmlElement> copy(taskCopy);
    const char* extension = backupExtension();
    if (!source) {
        setErrorMessage(copy.get(), MessageId::SourceAttributeMissing);
        return copy.release();
    }
    // The source names the file too; it must not lead the backup (and its deletion) out of
    // the temporary folder.
    const std::string path = getTempFolder() + "zep-EventLog-" + fileNameSafe(source) + extension;
    std::unique_ptr<TiXmlElement> result;
    const uint32_t backedUp = backupEventLog(source, path, progress.stopRequested);
    if (backedUp == err::kCancelled) {
        // The backup the system may still be writing deletes its own file when it ends.
        copy->SetAttribute("Error", kBackupStopped);
        return copy.release();
    }
    if (backedUp != err::kSuccess) {
        setErrorMessage(copy.get(), MessageId::EventLogNotCopied);
    } else if (!logsArchive.addFile(path, 0)) {
        setErrorMessage(copy.get(), MessageId::NotSavedToArchive);
    } else {
        archivedFiles.push_back(path);
        if (filesChanged) filesChanged(filesChangedContext);
        result = std::make_unique<TiXmlElement>("EventLog");
        result->SetAttribute("source", source);
        result->SetAttribute("path", escapeControlChars(path.c_str()));
    }
    // Also a file left by an interrupted run, which made the backup fail: the next run succeeds.
    fs().deleteFile(path);
    return result ? result.release() : copy.release();
}
