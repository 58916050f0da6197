// The report page and the manifest of a run: written from the run's record beside the main log
// after the last task, and archived at the archive's root (the first thing an engineer opens),
// before the main log and the configuration.
#include "engine/core/archive_names.h"
#include "engine/core/driver.h"
#include "engine/core/output_file.h"
#include "engine/report/manifest_json.h"
#include "engine/report/report_html.h"
#include "platform/platform.h"

using namespace zep;

namespace {

const char kReportFileName[] = "zepreport.html";
const char kManifestFileName[] = "zepmanifest.json";

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

}  // namespace

const char* Cdiagcore::getReportLocation() { return reportFile_.c_str(); }

std::string CollectionRun::entryNameOf(const std::string& path) {
    FolderSpellings folders;
    return e_.logsArchive.entryNameOf(onDiskPath(path, folders));
}

std::vector<ZipDirectoryEntry> CollectionRun::archiveDirectory() {
    e_.logsArchive.settle();
    if (std::optional<std::vector<ZipDirectoryEntry>> entries = readZipDirectory(e_.logsArchiveFile)) return *entries;
    if (e_.logsArchiveExists()) recorder_.addRunProblem("The archive's directory could not be read: " + e_.logsArchiveFile);
    return {};
}

bool CollectionRun::writeRunDocument(const std::string& path, const char* entryName, const std::string& text) {
    e_.claimOutputFile(path);
    const uint32_t error = saveTextFile(path, text);
    if (error != err::kSuccess) {
        recorder_.addRunProblem("Failed to write " + path + " (error " + std::to_string(error) + ")");
        return false;
    }
    const ArchiveAddition added = e_.logsArchive.addOutputAs(path, entryName);
    if (!added.added) {
        recorder_.addRunProblem(failedToArchive("Failed to archive " + path, added));
        return false;
    }
    e_.archivedFiles.push_back(path);
    return true;
}

void CollectionRun::writeRunDocuments(report::RunOutcome outcome) {
    // The documents are the run's own: a stop that came during the run does not abandon them.
    e_.logsArchive.abandonLargeFileWhen(nullptr);
    // An archive that vanished during the run took entries with it: the run has failed, whatever
    // its tasks did, and the page names what is missing (the result log marks each result).
    const std::vector<std::string>& lost = e_.logsArchive.lostEntries();
    if (!lost.empty()) {
        outcome = report::RunOutcome::Failed;
        std::string names;
        for (const std::string& entry : lost) names += (names.empty() ? "" : ", ") + entry;
        recorder_.addRunProblem("The archive was deleted or renamed during the run; " + std::to_string(lost.size()) +
                                (lost.size() == 1 ? " entry was" : " entries were") + " lost with it: " + names);
    }
    recorder_.endRun(outcome);
    const std::string folder = folderOf(e_.logFile);
    const std::string reportPath = folder + kReportFileName;
    const std::string manifestPath = folder + kManifestFileName;
    // What the front end archives next: the configuration, then the main log unless its save failed.
    std::vector<std::string> afterManifest{e_.logsArchive.entryNameFor(manifestPath, kManifestFileName),
                                           entryNameOf(e_.configFile)};
    if (!e_.logSaveFailed_) afterManifest.push_back(entryNameOf(e_.logFile));

    std::vector<std::string> afterReport = afterManifest;
    afterReport.insert(afterReport.begin(), e_.logsArchive.entryNameFor(reportPath, kReportFileName));
    const auto withRedaction = [this](report::RunRecord record) {
        record.redacted = e_.redactor_ != nullptr;
        for (const ZipArchive::UnredactedFile& file : e_.logsArchive.unredactedFiles())
            record.unredacted.push_back({file.entry, file.size, file.leftOut});
        return record;
    };
    if (writeRunDocument(reportPath, kReportFileName,
                         report::reportHtml(withRedaction(recorder_.record(archiveDirectory(), afterReport)))))
        e_.reportFile_ = reportPath;
    writeRunDocument(manifestPath, kManifestFileName,
                     report::manifestJson(withRedaction(recorder_.record(archiveDirectory(), afterManifest))));
    if (e_.filesChanged) e_.filesChanged(e_.filesChangedContext);
}
