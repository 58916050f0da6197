// Report benchmark: the report page and the manifest of a run of 5,000 tasks and 100,000 archive
// entries, written from its record; prints their sizes and the seconds each took, and writes
// both into a folder for the browser's part (bench/report.sh).
//   report_bench <folder>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/report/manifest_json.h"
#include "engine/report/report_html.h"

using Clock = std::chrono::steady_clock;
using namespace zep::report;

namespace {

constexpr size_t kTasks = 5000;
constexpr size_t kEntries = 100000;

// Tasks of every kind in turn; file tasks share the entries, every 50th task fails, every 10th
// collecting task cuts a file, every 20th command ends with a code other than 0.
RunRecord largeRun() {
    RunRecord run;
    run.computer = "BENCH-PC";
    run.operatingSystem = "Windows NT 10.0, build 19045";
    run.startUtc = "2024-05-01T08:00:00Z";
    run.endUtc = "2024-05-01T08:41:13Z";
    run.archiveName = "BENCH-PC_20240501_080000_zeplog.zip";
    run.sections = {"sysinfo", "corvan", "malware"};
    for (size_t i = 0; i < kEntries; ++i) {
        const std::string folder = "ProgramData/Corvan/Corvan Anti-Virus/logs/part" + std::to_string(i % 400) + "/";
        run.entries.push_back({folder + "service-log-" + std::to_string(i) + ".log", 4096 + i * 37 % 500000,
                               1024 + i * 11 % 100000, static_cast<uint32_t>(i * 2654435761u), ""});
    }
    static const char* const kNames[] = {"CollectFiles", "ListFiles", "IpConfig", "CollectReg", "tasklist"};
    size_t nextEntry = 0;
    for (size_t i = 0; i < kTasks; ++i) {
        TaskRecord task;
        task.section = i % 3 == 0 ? "sysinfo" : i % 3 == 1 ? "corvan" : "malware";
        if (task.section == "corvan") task.product = "Corvan Anti-Virus";
        task.name = kNames[i % 5];
        task.subject = "%COMMON_APPDATA%\\Corvan\\Corvan Anti-Virus\\logs\\part" + std::to_string(i) + "\\*";
        task.milliseconds = static_cast<uint32_t>(i * 7919 % 60000);
        const size_t share = kEntries / kTasks;
        for (size_t e = 0; e < share && nextEntry < kEntries; ++e) task.entries.push_back(nextEntry++);
        task.filesCollected = task.entries.size();
        if (i % 50 == 0) {
            task.outcome = TaskOutcome::Failed;
            task.error = "Invalid path.  (error code: 3)";
            task.problems.push_back({Problem::Kind::Failed, "", task.error});
        }
        if (i % 10 == 0) task.problems.push_back({Problem::Kind::Cut, run.entries[task.entries[0]].name, "archived cut to its size limit"});
        if (i % 20 == 0) {
            task.commands.push_back({task.name, 1});
            task.problems.push_back({Problem::Kind::ExitCode, task.name, "exit code 1"});
        }
        run.tasks.push_back(std::move(task));
    }
    return run;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool save(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_bench <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const RunRecord run = largeRun();
    auto start = Clock::now();
    const std::string page = reportHtml(run);
    const double pageSeconds = secondsSince(start);
    start = Clock::now();
    const std::string manifest = manifestJson(run);
    const double manifestSeconds = secondsSince(start);
    if (!save(folder + "/zepreport.html", page) || !save(folder + "/zepmanifest.json", manifest)) return 1;
    std::printf("page_bytes %zu\npage_seconds %.3f\nmanifest_bytes %zu\nmanifest_seconds %.3f\n", page.size(),
                pageSeconds, manifest.size(), manifestSeconds);
    return 0;
}
