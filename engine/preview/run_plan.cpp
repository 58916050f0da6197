// Cdiagcore::planRun: what a run would collect, read from the configuration and the disks
// without running a command or writing a file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/core/driver.h"
#include "engine/core/helpers.h"
#include "engine/core/log_folder.h"
#include "engine/core/system_error_text.h"
#include "engine/files/file_age.h"
#include "engine/files/file_details.h"
#include "engine/files/file_task_attributes.h"
#include "engine/files/file_task_entries.h"
#include "engine/tasks/task_table.h"
#include "platform/platform.h"
#include "qzip/entry_name.h"

using namespace zep;

namespace {

// Above this the dialog program sends the user to the support web page instead of mailing.
constexpr uint64_t kMailLimit = 20 * 1048576;

// One decimal place: 20 * 1048576 bytes gives "20.0 MiB", and 1572864 gives "1.5 MiB".
std::string mebibytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / 1048576);
    return text;
}

// Appends one line per task to the caller's vector, which must outlive the plan, and sums the
// bytes that every CollectFiles task would add.
class RunPlan {
public:
    RunPlan(uint64_t configLimit, std::vector<std::string>& lines) : configLimit_(configLimit), lines_(lines) {}

    // A missing section gives a single line. In the corvan section, tasks sit under their Product
    // at indent 4; in the other sections, tasks sit at indent 2.
    void section(const char* name, TiXmlElement* section) {
        if (!section) return lines_.push_back("Section " + std::string(name) + ": not in the configuration");
        lines_.push_back("Section " + std::string(name) + ":");
        const bool corvan = std::strcmp(name, "corvan") == 0;
        for (TiXmlElement* entry = section->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
            if (!corvan) {
                task(entry, 2);
            } else if (std::strcmp(entry->Value(), "Product") != 0) {
                lines_.push_back("  " + std::string(entry->Value()) + ": no product, recorded as unrecognised");
            } else {
                const char* product = entry->Attribute("name");
                // A Product without a name is shown with an empty name.
                lines_.push_back("  Product " + std::string(product ? product : "") + ":");
                for (TiXmlElement* t = entry->FirstChildElement(); t; t = t->NextSiblingElement()) task(t, 4);
            }
        }
    }

    uint64_t collectedBytes() const { return collectedBytes_; }

private:
    void task(TiXmlElement* element, size_t indent) {
        const std::string head = std::string(indent, ' ') + element->Value() + ": ";
        const TaskRow* row = findTaskRow(element->ValueStr());
        if (!row) return lines_.push_back(head + "unknown task, recorded as unrecognised");
        // Guarded tasks are reported as skipped on Windows 9x before their kind is looked at.
        if (row->guarded && isWindows9x()) return lines_.push_back(head + "not run on this system");
        switch (row->kind) {
            case TaskKind::Collector: return lines_.push_back(head + "read from the system");
            case TaskKind::DatabaseQueries:
                return lines_.push_back(head + "queries of the management console's database through sqlcmd");
            case TaskKind::CollectReg: return lines_.push_back(head + "registry key " + text(element, "reg"));
            case TaskKind::EventLog: return lines_.push_back(head + "event log " + text(element, "source"));
            case TaskKind::ListFiles:
            case TaskKind::CollectFiles: return files(element, row->kind == TaskKind::CollectFiles, head);
            case TaskKind::SelfWriting: {
                // The command writes its output file itself, named at the end of its command line.
                const CommandRow& c = row->commands.front();
                const char* program = row->writer == SelfWriter::MsInfo ? "msinfo32 " : "";
                // The quoted output file is appended directly after the command line, with no
                // separator added here.
                return lines_.push_back(head + program + c.commandLine + "\"" + c.outputFile + "\"");
            }
            case TaskKind::HostLookups: return commands(hostLookupCommands(), indent, head);
            default: return commands(row->commands, indent, head);
        }
    }

    // Shows "(none)" when the attribute is absent.
    static std::string text(const TiXmlElement* element, const char* attribute) {
        const char* value = element->Attribute(attribute);
        return value ? value : "(none)";
    }

    // One command on the task's line, several on lines of their own below it.
    void commands(const std::vector<CommandRow>& rows, size_t indent, const std::string& head) {
        // For example, head "  Ping: " with two commands becomes "  Ping:", and each command
        // follows on its own line at indent 4.
        if (rows.size() == 1) return lines_.push_back(head + rows.front().commandLine);
        lines_.push_back(head.substr(0, head.size() - 1));
        for (const CommandRow& c : rows) lines_.push_back(std::string(indent + 2, ' ') + c.commandLine);
    }

    // The files as the task would find them now; only "CollectFiles" adds them to the archive.
    void files(TiXmlElement* element, bool collect, const std::string& head) {
        const FileTaskAttributes a = readFileTaskAttributes(*element, configLimit_);
        std::string line = head;
        if (a.reg) line += "[" + std::string(a.reg) + "] ";
        line += a.path ? a.path : "";
        // An attribute error stops only a collecting task; a listing task still searches.
        if (collect && !a.error.empty()) return lines_.push_back(line + ": " + a.error);
        // The search records its failure as an "Error" attribute, so it works on an owned clone
        // and the configuration element stays unchanged.
        std::unique_ptr<TiXmlElement> scratch(element->Clone()->ToElement());
        // A cancel flag that is never set lets the search run to its end.
        const std::atomic<bool> never{false};
        const auto found = findTaskEntries(a.reg, a.path, a.recursive, !collect, never, *scratch);
        if (!found) {
            const char* error = scratch->Attribute("Error");
            // A failed search that left no "Error" attribute is reported as having nothing to
            // search.
            return lines_.push_back(line + ": " + (error ? error : "nothing to search"));
        }
        // The expression as the run resolves it, when it differs from the attribute.
        if (!a.path || found->expression != a.path) line += " (" + found->expression + ")";
        const std::string unfollowed =
            found->unfollowed.empty() ? std::string()
                                      : ", " + std::to_string(found->unfollowed.size()) +
                                            " links back into the walked folders not followed";
        if (!collect) {
            const std::string listed = std::to_string(found->entries.size()) + " entries listed";
            return lines_.push_back(line + ": " + listed + unfollowed);
        }

        // The current time is taken once, so every entry's age is measured against the same
        // instant.
        const uint64_t now = fileTimeOf(sys().utcNow());
        uint64_t count = 0, bytes = 0;
        for (const std::string& entry : found->entries) {
            FindData details;
            // Entries whose details cannot be read are neither counted nor sized.
            if (!lookUpEntry(entry, details)) continue;
            // An age of 0 collects files of any age.
            if (a.age > 0 && fileAgeInDays(now, details.lastWriteTime) > a.age) continue;
            const uint64_t cut = collectedCutSize(details.size, a.sizeLimit, configLimit_, a.noTruncate);
            ++count;
            // A cut of 0 counts the whole file; otherwise only the cut size is counted, so a
            // 5000-byte file cut to 1000 adds 1000.
            bytes += cut != 0 ? cut : details.size;
        }
        // Only collecting tasks add to the estimate; listing tasks return before this point.
        collectedBytes_ += bytes;
        lines_.push_back(line + ": " + std::to_string(count) + " files, " + std::to_string(bytes) + " bytes" +
                         unfollowed);
    }

    uint64_t configLimit_;
    std::vector<std::string>& lines_;
    uint64_t collectedBytes_ = 0;
};

}  // namespace

// Returns false when the configuration cannot be opened, the log folder is unusable or the drive
// is too small; lines explains the result in each case.
bool Cdiagcore::planRun(uint32_t flags, const char* logDirectory, std::vector<std::string>& lines) {
    std::unique_ptr<TiXmlDocument> document;
    std::string error;
    TiXmlElement* root = openConfigRoot(document, error);
    if (!root) {
        lines.push_back(error);
        return false;
    }
    // The run sets these variables before it reads a path; setting them writes nothing.
    applyRegistryEnvironment();
    RunPlan plan(getMaxFileSize(), lines);
    // Sections are planned in the fixed order sysinfo, corvan, malware, each only when its flag is
    // set.
    if (flags & kFlagSysinfo) plan.section("sysinfo", getSysinfoRoot(root));
    if (flags & kFlagCorvan) plan.section("corvan", getCorvanProdInfoRoot(root));
    if (flags & kFlagMalware) plan.section("malware", getMalwareRoot(root));

    // A non-zero jobs member overrides the configured number of jobs.
    const uint32_t commandJobs = jobs != 0 ? jobs : getJobs();
    lines.push_back("External commands at the same time: " + std::to_string(commandJobs));
    const uint64_t estimate = plan.collectedBytes();
    lines.push_back("Estimated archive size: " + mebibytes(estimate) +
                    " of collected files before compression, plus the command outputs and the logs");
    // The folder the run would use, looked at as the run looks at it before it makes anything.
    LogFolder folder;
    std::string unusable;
    bool usable = false;
    try {
        usable = checkLogFolder(logDirectory, folder, unusable);
    } catch (const TempFolderError& noTemporaryFolder) {
        // The message ends with a newline, as the text from checkLogFolder does, so the loop below
        // splits both alike.
        unusable = "The log folder cannot be used: there is no temporary folder (" +
                   systemErrorText(noTemporaryFolder.code) + ")\n";
    }
    if (!usable) {
        // Splits the text at newlines: "A\nB\n" gives the lines "A" and "B", with no empty last
        // line, and text without a newline gives one line.
        for (size_t at = 0; at < unusable.size();) {
            const size_t end = unusable.find('\n', at);
            lines.push_back(unusable.substr(at, end - at));
            at = end == std::string::npos ? unusable.size() : end + 1;
        }
        return false;
    }
    const std::string& directory = folder.directory;
    if (!folder.leadsTo.empty())
        lines.push_back("The log folder " + directory + " is a junction or symbolic link to " + folder.leadsTo +
                        ": the run writes there, as -logdir gives the link by its full path");
    uint64_t freeBytes = 0;
    bool enoughForARun = true;
    // The free space is queried for the path's root as qzip::pathRootLength measures it, plus a
    // backslash. When the query fails, the output says "unknown" and enoughForARun stays true.
    if (fs().diskFreeBytes(directory.substr(0, qzip::pathRootLength(directory)) + "\\", freeBytes)) {
        enoughForARun = enoughSpaceFor(directory);
        // The estimate only affects the wording of this line; the return value depends on
        // enoughSpaceFor alone.
        const bool enough = enoughForARun && freeBytes >= estimate;
        lines.push_back("Free space for the log folder " + directory + ": " + mebibytes(freeBytes) +
                        (enough ? ", enough" : ", not enough (a run needs " + std::to_string(kMinimumFreeMegabytes) +
                                                   " MiB and the archive)"));
    } else {
        lines.push_back("Free space for the log folder " + directory + ": unknown");
    }
    // An estimate exactly at the limit counts as within it.
    lines.push_back(std::string("E-mail limit of the dialog program (") + mebibytes(kMailLimit) + "): " +
                    (estimate <= kMailLimit ? "within it"
                                            : "above it, the archive is to be uploaded on the support web page"));
    // A run refuses a drive with less free space than it needs.
    return enoughForARun;
}
