/*
 * Builds the run's report record. start fills in the run-wide fields. For each task, beginTask
 * marks the time and endTask walks the result's element tree into a TaskRecord of problems,
 * commands and file counts. endTask also keeps the SHA-1 of each archived file by entry name and
 * passes the result to noteFacts, which gathers facts about drives, services, the last start and
 * the products. endRun stamps the outcome, exit code and end time, and turns the notes on services
 * and the scanner driver into facts. record joins a copy of all this with the archive's directory;
 * it changes nothing, so it can be called again.
 */
#include "engine/core/run_recorder.h"

#include <algorithm>
#include <cstring>

#include "engine/core/archive_names.h"
#include "engine/core/file_time.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/zep.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "zep_version.h"

namespace zep {
namespace {

using report::Problem;
using report::TaskOutcome;

// How every error text that a stop causes begins (commands, registry dumps, database queries).
const char kStoppedTextStart[] = "The collection was stopped";
// The maker's name, which the display names of the products' services carry.
const char kMakerName[] = "Corvan";
// The service keys of the on-access scanner's driver, in the order the scanner control tries them.
const char* const kScannerServiceKeys[] = {"\\Services\\PXAOnAccess", "\\Services\\Vigilon"};
// The line of systeminfo's output that tells the last start.
const char kBootTimeLabel[] = "System Boot Time:";
// Elements that describe one file or folder of a listing or a collection.
const char* const kFileElements[] = {"File", "Dir", "path"};

// A missing attribute reads as empty text, so callers can compare and join it without null checks.
const char* attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? value : "";
}

// An error on such an element always concerns one item, whatever its depth (see recordElement).
bool isFileElement(const TiXmlElement& element) {
    return std::any_of(std::begin(kFileElements), std::end(kFileElements),
                       [&](const char* name) { return std::strcmp(element.Value(), name) == 0; });
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool endsWithIgnoringCase(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && equalsIgnoringCase(text.substr(text.size() - n), end);
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    // Compares byte by byte through tolower. An empty part is found in any non-empty text.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

std::string withoutLongPathPrefix(const std::string& name) {
    // Strips the long-path prefix: "\\?\C:\a.txt" becomes "C:\a.txt", so both spellings map to one
    // archive entry.
    return name.rfind("\\\\?\\", 0) == 0 ? name.substr(4) : name;
}

std::string fileNameOf(const TiXmlElement& element) {
    // The capitalized "Name" wins when an element carries both spellings.
    return attribute(element, element.Attribute("Name") ? "Name" : "name");
}

Problem::Kind errorKind(const std::string& text) {
    // A stop is recognized by how the text begins, and a time limit only by exact equality with
    // the timed-out message. Any other text is a failure.
    if (text.rfind(kStoppedTextStart, 0) == 0) return Problem::Kind::Stopped;
    if (text == messageText(MessageId::TimedOut)) return Problem::Kind::TimeLimit;
    return Problem::Kind::Failed;
}

std::string operatingSystemText() {
    const std::optional<OsVersion> v = readOsVersion();
    if (!v) return "version not known";
    static const char* const kPlatforms[] = {"Win32s", "Windows 95/98/ME", "Windows NT"};
    // Platform ids 0 to 2 pick a family name from the table; any higher id reads as plain
    // "Windows".
    std::string text = v->platformId < 3 ? kPlatforms[v->platformId] : "Windows";
    text += " " + std::to_string(v->major) + "." + std::to_string(v->minor) + ", build " +
            std::to_string(v->build & 0xFFFF);
    if (!v->csdVersion.empty()) text += ", " + v->csdVersion;
    return text;
}

std::string architectureText() {
    const uint16_t processor = sys().systemInfo().processorArchitecture;
    // Any processor value other than the three named ones reads as "other processor".
    const char* name = processor == 9 ? "x64" : processor == 0 ? "x86" : processor == 12 ? "ARM64" : "other processor";
    return std::string(name) + (sys().isWow64() ? ", 64-bit Windows" : ", 32-bit Windows");
}

std::string localTimeText(uint64_t utc) {
    uint64_t local = 0;
    // A failed conversion to local time gives "not known".
    return sys().localFileTime(utc, local) ? isoTimeText(local, false) : std::string("not known");
}

// The value of the "System Boot Time:" line of systeminfo's output file, or nothing.
std::optional<std::string> bootTimeIn(const std::string& path) {
    File file = fs().open(path, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    if (!file) return std::nullopt;
    std::string text;
    if (!readToEnd(file.get(), 1u << 16, [&](const char* bytes, size_t count) { text.append(bytes, count); }))
        return std::nullopt;
    const size_t at = text.find(kBootTimeLabel);
    if (at == std::string::npos) return std::nullopt;
    const size_t begin = text.find_first_not_of(' ', at + std::strlen(kBootTimeLabel));
    const size_t end = text.find_first_of("\r\n", begin);
    // begin is checked only after end has been computed. A search from npos also yields npos, so
    // this order is harmless. The line "System Boot Time:   X\r\n" gives "X".
    if (begin == std::string::npos) return std::nullopt;
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// What the task works on, to tell tasks of one name apart.
std::string subjectOf(const TiXmlElement& task) {
    // The first of path, reg and source that is present wins; a task with none of them has an
    // empty subject.
    for (const char* name : {"path", "reg", "source"})
        if (const char* value = task.Attribute(name)) return value;
    return {};
}

// What an element below the result is about: a file's name, or the element's name after the
// name of the item that holds it ("smss.exe Modules").
std::string itemOf(const TiXmlElement& element, const TiXmlElement* parent) {
    if (isFileElement(element)) return fileNameOf(element);
    const char* holder = parent ? parent->Attribute("name") : nullptr;
    // The holder's "name" wins over "Name". With no parent, or an empty holder name, the tag
    // stands alone: a Threads element with an unnamed parent gives "Threads".
    if (!holder && parent) holder = parent->Attribute("Name");
    return holder && *holder ? std::string(holder) + " " + element.Value() : std::string(element.Value());
}

// depth: 0 for the result, 1 for its children (the outcomes of its commands or queries), and
// so on. An error there is the task's; one further down, or on a file, concerns one item of
// what the task read (a file, the modules of one process) and leaves the task's outcome alone.
void recordElement(report::TaskRecord& record, const TiXmlElement& element, const TiXmlElement* parent, int depth,
                   bool collecting, std::map<std::string, std::string>& sha1ByEntry) {
    if (const char* error = element.Attribute("Error")) {
        const bool item = depth > 1 || isFileElement(element);
        const Problem::Kind kind = item ? Problem::Kind::ItemNotRead : errorKind(error);
        // Only the first error of the task itself is kept as record.error, but every error becomes
        // a problem. An error on the result itself names no item.
        if (!item && record.error.empty()) record.error = error;
        record.problems.push_back({kind, depth == 0 ? std::string() : itemOf(element, parent), error});
    }
    if (const char* exitCode = element.Attribute("ExitCode")) {
        // strtoul reads the leading digits, so text that is not a number reads as 0 and counts as
        // success. The problem keeps the attribute's text as written.
        const uint32_t code = static_cast<uint32_t>(std::strtoul(exitCode, nullptr, 10));
        record.commands.push_back({element.Value(), code});
        if (code != 0) record.problems.push_back({Problem::Kind::ExitCode, element.Value(), "exit code " + std::string(exitCode)});
    }
    if (std::strcmp(element.Value(), "LinkNotFollowed") == 0)
        record.problems.push_back(
            {Problem::Kind::LinkNotFollowed, attribute(element, "name"), "leads back to " + std::string(attribute(element, "sameAs"))});
    // A listing counts every File. A collection counts only archived ones, and an archived name
    // ending in "(trunc)" counts as cut and gets no SHA-1.
    if (std::strcmp(element.Value(), "File") == 0) {
        const std::string name = fileNameOf(element);
        const bool archived = std::strcmp(attribute(element, "Status"), "Archive successful") == 0;
        if (!collecting) ++record.filesListed;
        if (collecting && archived) ++record.filesCollected;
        if (collecting && archived && endsWith(name, "(trunc)")) {
            ++record.filesCut;
            record.problems.push_back({Problem::Kind::Cut, name, "archived cut to its size limit"});
        } else if (archived && element.Attribute("SHA1")) {
            // The key passes through archiveEntryName and entryNameKey, so that record finds it
            // again from the zip directory's entry name.
            sha1ByEntry[entryNameKey(archiveEntryName(withoutLongPathPrefix(name)))] = attribute(element, "SHA1");
        }
    }
    // Every descendant is walked, one level deeper each time, so depth decides whose error it is.
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        recordElement(record, *child, &element, depth + 1, collecting, sha1ByEntry);
}

TaskOutcome outcomeOf(const std::vector<Problem>& problems) {
    const auto any = [&](Problem::Kind kind) {
        return std::any_of(problems.begin(), problems.end(), [&](const Problem& p) { return p.kind == kind; });
    };
    // Stopped ranks above TimeLimit, and TimeLimit above Failed. ItemNotRead, ExitCode, Cut and
    // the other kinds leave the task Succeeded: problems {ExitCode, Failed} give Failed.
    if (any(Problem::Kind::Stopped)) return TaskOutcome::Stopped;
    if (any(Problem::Kind::TimeLimit)) return TaskOutcome::TimeLimit;
    if (any(Problem::Kind::Failed)) return TaskOutcome::Failed;
    return TaskOutcome::Succeeded;
}

bool listsFiles(const TiXmlElement& result) {
    // Compared with case against the result's tag.
    return std::strcmp(result.Value(), "ListFiles") == 0 || std::strcmp(result.Value(), "CollectFiles") == 0;
}

// A listing names its base folder too: only a file is something found.
bool hasFileChild(const TiXmlElement& result) { return result.FirstChildElement("File") != nullptr; }

// The folder of a listing's resolved expression: the part before its first wildcard, up to the
// last backslash there.
std::string folderOf(const TiXmlElement& result) {
    const std::string path = attribute(result, "PathOnDisk");
    const size_t star = path.find_first_of("*?");
    // "C:\Logs\app\*.log" gives "C:\Logs\app", and without a wildcard the path is cut at its last
    // backslash: "C:\a\b.txt" gives "C:\a". A path with no backslash is kept whole.
    const size_t slash = path.find_last_of('\\', star == std::string::npos ? std::string::npos : star);
    return slash == std::string::npos ? path : path.substr(0, slash);
}

}  // namespace

// Start time and tick are taken when the recorder is built, before start is called, and the run's
// duration counts from that tick.
RunRecorder::RunRecorder() : startTime_(fileTimeOf(sys().utcNow())), startTick_(sys().tickCount()) {}

void RunRecorder::start(uint32_t flags, uint32_t jobs, const std::string& configurationVersion,
                        const std::string& archivePath) {
    record_.programVersion = ZEP_VERSION_TEXT;
    record_.configurationVersion = configurationVersion;
    // A failed system call leaves "not known" rather than an empty field.
    if (!sys().computerName(record_.computer)) record_.computer = "not known";
    if (!sys().userName(record_.user)) record_.user = "not known";
    record_.operatingSystem = operatingSystemText();
    record_.architecture = architectureText();
    record_.startUtc = isoTimeText(startTime_, true);
    record_.startLocal = localTimeText(startTime_);
    static const std::pair<uint32_t, const char*> kSections[] = {
        {kFlagSysinfo, "sysinfo"}, {kFlagCorvan, "corvan"}, {kFlagScan, "scan"}, {kFlagMalware, "malware"}};
    // Sections are listed in the table's order for each flag that is set, whatever order the flags
    // came in.
    for (const auto& [flag, name] : kSections)
        if (flags & flag) record_.sections.push_back(name);
    record_.jobs = jobs;
    // Keeps only the archive's file name. With no slash, npos + 1 wraps to 0 and the whole path is
    // kept.
    record_.archiveName = archivePath.substr(archivePath.find_last_of("\\/") + 1);
}

void RunRecorder::beginTask() { taskTick_ = sys().tickCount(); }

void RunRecorder::endTask(const std::string& section, const std::string& product, const TiXmlElement& task,
                          const TiXmlElement& result, std::vector<std::string> entries) {
    report::TaskRecord record;
    record.section = section;
    record.product = product;
    record.name = task.Value();
    record.subject = subjectOf(task);
    record.milliseconds = sys().tickCount() - taskTick_;
    // Files count as collected only when the result's tag is CollectFiles; any other result counts
    // its files as listed.
    recordElement(record, result, nullptr, 0, std::strcmp(result.Value(), "CollectFiles") == 0, sha1ByEntry_);
    record.outcome = outcomeOf(record.problems);
    // FoundNothing is added after the outcome is fixed and does not count toward it. Only product
    // tasks that list or collect files, report no error and found no File get it.
    if (!product.empty() && listsFiles(result) && !result.Attribute("Error") && !hasFileChild(result))
        record.problems.push_back({Problem::Kind::FoundNothing, "", "nothing matched " + std::string(attribute(result, "PathOnDisk"))});
    record_.tasks.push_back(std::move(record));
    // taskEntryNames_ stays parallel to record_.tasks, index for index, and record relies on that.
    taskEntryNames_.push_back(std::move(entries));
    noteFacts(section, product, result);
}

void RunRecorder::addRunProblem(const std::string& text) {
    // An identical text is kept once, however often it is reported.
    if (std::find(record_.runProblems.begin(), record_.runProblems.end(), text) == record_.runProblems.end())
        record_.runProblems.push_back(text);
}

// What the results tell of the products, their services, the scanner driver, the drives and
// the system's last start.
void RunRecorder::noteFacts(const std::string& section, const std::string& product, const TiXmlElement& result) {
    const std::string name = result.Value();
    if (name == "OS") {
        // The drive list is created even without DriveInformation, so the fact reads as an empty
        // list rather than unknown. Free space is queried now, and a failed query leaves freeBytes
        // empty.
        auto& drives = record_.facts.fixedDrives.emplace();
        const TiXmlElement* list = result.FirstChildElement("DriveInformation");
        for (const TiXmlElement* d = list ? list->FirstChildElement("Drive") : nullptr; d; d = d->NextSiblingElement("Drive")) {
            const std::string root = attribute(*d, "Name") + std::string(":\\");
            if (std::strcmp(attribute(*d, "Type"), "fixed") != 0) continue;
            report::DriveFact drive{root, std::nullopt};
            uint64_t free = 0;
            if (fs().diskFreeBytes(root, free)) drive.freeBytes = free;
            drives.push_back(drive);
        }
    } else if (name == "Services") {
        // Setting this flag lets endRun tell that a services task ran and found no matching
        // service, as opposed to no services task at all.
        servicesCollected_ = true;
        for (const TiXmlElement* line = result.FirstChildElement("br"); line; line = line->NextSiblingElement("br")) {
            std::string service = line->GetText() ? line->GetText() : "";
            service.erase(0, service.find_first_not_of(' '));
            // Leading spaces are stripped, and a line is kept when it contains the maker's name,
            // ignoring case.
            if (containsIgnoringCase(service, kMakerName)) servicesRunning_.push_back(service);
        }
    } else if (name == "systeminfo") {
        const TiXmlElement* output = result.FirstChildElement("systeminfo");
        if (output && output->Attribute("OutputFile")) {
            // The boot time is read from systeminfo's output file now, while noting facts. A
            // result that names no file leaves lastStart unset.
            const std::optional<std::string> boot = bootTimeIn(output->Attribute("OutputFile"));
            record_.facts.lastStart = boot ? *boot : "not in the output of systeminfo";
        }
    } else if (name == "CollectReg") {
        const std::string key = attribute(result, "Name");
        for (const char* scannerKey : kScannerServiceKeys) {
            if (!endsWithIgnoringCase(key, scannerKey)) continue;
            scannerKeysDumped_ = true;
            // substr(10) drops the leading "\Services\" (10 characters), leaving the service's own
            // name. A key dumped with an error still marks the driver's keys as dumped.
            if (!result.Attribute("Error")) scannerKeysFound_.push_back(std::string(scannerKey).substr(10));
        }
    }
    // Product facts come only from tasks of that one section that belong to a product.
    if (section != "corvan" || product.empty()) return;
    auto& products = record_.facts.products;
    if (!products) products.emplace();
    // Consecutive tasks of one product share a fact. A product that comes back after another one
    // gets a second fact.
    if (products->empty() || products->back().name != product) products->push_back({product, false, "", ""});
    report::ProductFact& fact = products->back();
    const bool foundFiles = listsFiles(result) && hasFileChild(result);
    // A product counts as found when files turned up, or when a registry or event log task
    // succeeded.
    if (foundFiles || ((name == "CollectReg" || name == "EventLog") && !result.Attribute("Error"))) fact.found = true;
    if (foundFiles && fact.folder.empty()) fact.folder = folderOf(result);
    // The folder comes from the first task that found files. The version comes from the first File
    // carrying FileVersion, across tasks, since the loop stops once a version is set.
    for (const TiXmlElement* f = result.FirstChildElement("File"); f && fact.version.empty(); f = f->NextSiblingElement("File"))
        if (f->Attribute("FileVersion")) fact.version = f->Attribute("FileVersion");
}

void RunRecorder::endRun(report::RunOutcome outcome) {
    const uint64_t end = fileTimeOf(sys().utcNow());
    record_.outcome = outcome;
    // Finished gives 0 and Stopped gives 2. Every other outcome gives 1.
    record_.exitCode = outcome == report::RunOutcome::Finished ? 0 : outcome == report::RunOutcome::Stopped ? 2 : 1;
    record_.endUtc = isoTimeText(end, true);
    record_.endLocal = localTimeText(end);
    record_.durationMilliseconds = sys().tickCount() - startTick_;
    // These facts are set only when their tasks ran, so without them the fields stay unset rather
    // than empty.
    if (servicesCollected_) record_.facts.productServicesRunning = servicesRunning_;
    if (scannerKeysDumped_)
        record_.facts.scannerDriver = scannerKeysFound_.empty()
                                          ? std::string("not installed: no service key of its driver was found")
                                          : "installed: service key " + scannerKeysFound_.front() + " found";
}

report::RunRecord RunRecorder::record(const std::vector<ZipDirectoryEntry>& directory,
                                      std::vector<std::string> laterEntries) const {
    // The record is copied, so record can be called before and after later archive entries and
    // still leave the recorder unchanged.
    report::RunRecord run = record_;
    std::map<std::string, size_t> indexByName;
    for (const ZipDirectoryEntry& entry : directory) {
        // A name that repeats in the directory maps to the index of its last entry.
        indexByName[entry.name] = run.entries.size();
        const auto sha1 = sha1ByEntry_.find(entryNameKey(entry.name));
        run.entries.push_back({entry.name, entry.size, entry.compressedSize, entry.crc32,
                               sha1 == sha1ByEntry_.end() ? std::string() : sha1->second});
    }
    for (size_t i = 0; i < run.tasks.size(); ++i)
        for (const std::string& name : taskEntryNames_[i])
            if (const auto found = indexByName.find(name); found != indexByName.end())
                run.tasks[i].entries.push_back(found->second);
    run.laterEntries = std::move(laterEntries);
    return run;
}

}  // namespace zep
