// Runs with several commands at the same time against runs with one at a time: the same logs,
// the same archive in the same order, and stops that keep the results in configuration order.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/tasks/settings.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;

namespace {

const char* const kConfig = "C:\\cfg\\zepconfig.xml";
const char* const kAutostart = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// How long each simulated command takes, in milliseconds of the host's clock, chosen so that
// later commands often end before earlier ones.
const std::map<std::string, uint32_t> kDefaultDurations = {
    {"ipconfig", 60}, {"netstat", 5},  {"net", 30},     {"route", 0},    {"tasklist", 45},
    {"systeminfo", 80}, {"getmac", 10}, {"arp", 20}, {"cacls", 4},    {"gpresult", 50},
};

// What a run leaves, with the run's own folder replaced by "<D>" so that two runs compare.
struct RunRecord {
    std::string mainLog;
    std::vector<std::string> entryNames;    // archive entries in order
    std::map<std::string, std::string> extraLogs;  // entry name -> content, for the ".xml" entries
    std::vector<std::string> archivedFiles;
    std::vector<std::string> tasksAnnounced;
    std::vector<int32_t> progress;
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

class CommandJobsTest : public SimTest {
protected:
    CommandJobsTest() {
        installQzip(sim);
        sim.system.waitsTakeRealTime = true;
        sim.setString(RegView::Own, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Agent", "agent.exe");
        durations_ = kDefaultDurations;
        for (const auto& entry : kDefaultDurations) {
            const std::string program = entry.first;
            sim.writeFile(sim.system.systemDirectory + "\\" + program + ".exe", "MZ");
            sim.programs[program] = [this, program](sim::SimPlatform::ChildContext& c) {
                {
                    std::lock_guard<std::mutex> lock(threadsMutex_);
                    c.runsForMs = durations_[program];
                    threads_[c.commandLine] = std::this_thread::get_id();
                    // The processes of the commands still running (the sim's lock is held here).
                    size_t running = 1;
                    for (const ProcessEntry& p : c.sim->processList) running += childIds_.count(p.processId);
                    mostAtOnce_ = std::max(mostAtOnce_, running);
                    childIds_.insert(c.processId);
                }
                c.write(program + " says: " + c.commandLine + "\r\nsecond line\r\n");
                // gpresult /f /h <path>: the self-writing command writes its file.
                const size_t h = c.commandLine.find("/h \"");
                if (h != std::string::npos) {
                    const std::string path = c.commandLine.substr(h + 4, c.commandLine.size() - h - 5);
                    c.sim->writeFile(path, "<html>policy</html>");
                }
            };
        }
    }

    void configure(const std::string& sections, const char* rootAttributes = "") {
        sim.writeFile(kConfig, std::string("<?xml version=\"1.0\"?><DiagConfig version=\"3\"") + rootAttributes + ">" +
                                   sections + "</DiagConfig>");
    }

    struct Observed {
        Cdiagcore* engine;
        RunRecord* record;
        std::function<void(Cdiagcore&)> onTask;
    };

    // One run into its own folder with that many jobs (0: the configuration's).
    RunRecord run(uint32_t flags, uint32_t jobs, const std::string& folder,
                  std::function<void(Cdiagcore&)> onTask = nullptr) {
        RunRecord record;
        sim.setEnv("RUN", folder);  // the run's folder, for configurations that list it
        Cdiagcore engine(kConfig);
        engine.jobs = jobs;
        Observed observed{&engine, &record, std::move(onTask)};
        engine.taskStarted = [](void* context) {
            auto* o = static_cast<Observed*>(context);
            o->record->tasksAnnounced.push_back(o->engine->progress.currentTask);
            if (o->onTask) o->onTask(*o->engine);
        };
        engine.taskStartedContext = &observed;
        engine.progressChanged = [](void* context) {
            auto* o = static_cast<Observed*>(context);
            o->record->progress.push_back(o->engine->progress.tasksDone);
        };
        engine.progressContext = &observed;
        char message[512] = "";
        EXPECT_TRUE(engine.collectInfo(flags, folder.c_str(), message)) << message;
        engine.archiveZepConfigAndLog();

        // Entry names hold the folder without its drive and with forward slashes. A command that
        // echoes its command line shows where it wrote its file before its turn.
        std::string entryFolder = replaceAll(folder.substr(3), "\\", "/");
        const auto normal = [&](const std::string& text) {
            return replaceAll(replaceAll(replaceAll(text, folder + "\\zep-staging\\", folder + "\\"), folder, "<D>"),
                              entryFolder, "<D>");
        };
        record.mainLog = normal(sim.readFile(engine.logFile));
        for (const std::string& file : engine.archivedFiles) record.archivedFiles.push_back(normal(file));
        const ZipRead zip = readZip(sim.hostPath(engine.logsArchiveFile));
        EXPECT_TRUE(zip.ok());
        for (const ZipEntryRead& entry : zip.entries) {
            const std::string name = normal(entry.name);
            record.entryNames.push_back(name);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
                record.extraLogs[name] = normal(entry.data);
        }
        return record;
    }

    static void expectSameRun(const RunRecord& one, const RunRecord& several, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(several.mainLog, one.mainLog);
        EXPECT_EQ(several.entryNames, one.entryNames);
        EXPECT_EQ(several.extraLogs, one.extraLogs);
        EXPECT_EQ(several.archivedFiles, one.archivedFiles);
        EXPECT_EQ(several.tasksAnnounced, one.tasksAnnounced);
        EXPECT_EQ(several.progress, one.progress);
    }

    // The command lines that ran on another thread than the test's own.
    std::set<std::string> ranElsewhere() {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        std::set<std::string> lines;
        for (const auto& [line, id] : threads_)
            if (id != std::this_thread::get_id()) lines.insert(line);
        return lines;
    }
    // How many threads ran the command lines that start with prefix.
    size_t threadsRunning(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        std::set<std::thread::id> ids;
        for (const auto& [line, id] : threads_)
            if (line.rfind(prefix, 0) == 0) ids.insert(id);
        return ids.size();
    }
    void forgetThreads() {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        threads_.clear();
    }
    void setDuration(const std::string& program, uint32_t ms) {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        durations_[program] = ms;
    }
    // The most command processes that ran at the same time since the last call.
    size_t takeMostAtOnce() {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        return std::exchange(mostAtOnce_, 0);
    }
    // The command lines in the order their processes started.
    std::vector<std::string> startOrder() {
        const auto held = sim.core.hold();
        std::vector<std::string> lines;
        for (const sim::SimPlatform::ChildContext& c : sim.started) lines.push_back(c.commandLine);
        return lines;
    }
    // Waits (with a deadline) until that many command processes have started.
    void waitForStarts(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto held = sim.core.hold();
        while (sim.started.size() < count && std::chrono::steady_clock::now() < deadline) sim.core.waitFor(held, 5);
    }
    size_t startedCount(const std::string& commandLine) {
        const auto held = sim.core.hold();
        return static_cast<size_t>(std::count_if(sim.started.begin(), sim.started.end(),
                                                 [&](const auto& c) { return c.commandLine == commandLine; }));
    }

private:
    std::mutex threadsMutex_;
    std::map<std::string, std::thread::id> threads_;
    std::map<std::string, uint32_t> durations_;
    std::set<uint32_t> childIds_;
    size_t mostAtOnce_ = 0;
};

TEST_F(CommandJobsTest, SeveralAtATimeGiveTheRunOfOneAtATime) {
    const std::string reg = std::string("reg='") + kAutostart + "'";
    struct Case {
        const char* name;
        std::string sections;
        uint32_t flags;
        // Command lines that must run in their place, on the collecting thread.
        std::vector<std::string> inPlace;
        // The commands of one task, which run side by side: the start of their command lines.
        std::string oneTask = {};
    } cases[] = {
        {"commands only",
         "<Section option='sysinfo'><IpConfig/><NetStat/><Services/><tasklist/><systeminfo/><RouteTable/>"
         "<getmac/></Section>",
         kFlagSysinfo,
         {}},
        {"barriers between commands",
         "<Section option='sysinfo'><systeminfo/><OS/><IpConfig/><EnvVars/><NetStat/><!-- note --><arp/>"
         "<Unknown/><tasklist/></Section>",
         kFlagSysinfo,
         {}},
        {"a reglog sequence",
         "<Section option='sysinfo'><systeminfo/><CollectReg " + reg + " reglog='REG-A.xml'/><IpConfig/>"
         "<CollectReg " + reg + " regendlog='yes'/><tasklist/><getmac/></Section>",
         kFlagSysinfo,
         {"ipconfig /all"}},
        // The second writes the same output file: it waits for its turn.
        {"the same task twice",
         "<Section option='sysinfo'><tasklist/><IpConfig/><tasklist/><getmac/></Section>",
         kFlagSysinfo,
         {"tasklist /FO CSV"}},
        {"extra logs",
         "<Section option='sysinfo'><IpConfig log='ZEP-Task.xml'/><tasklist/><NetStat endlog='1'/><getmac/>"
         "<GroupPolicy log='ZEP-Policy.xml'/><GroupPolicyHTML endlog='yes'/></Section>"
         "<Section option='malware' sectionlog='ZEP-Mal.xml'><arp/><ntfs-security/><RouteTable/></Section>",
         kFlagSysinfo | kFlagMalware,
         {}},
        {"a task of many commands",
         "<Section option='sysinfo'><systeminfo/><net-group/><getmac/></Section>",
         kFlagSysinfo,
         {},
         "net localgroup"},
        {"products",
         "<Section option='corvan'><Product name='A' productlog='ZEP-A.xml'><IpConfig/><tasklist/></Product>"
         "<Stray/><Product name='B'><OS/><systeminfo/><NetStat/></Product><Product name='C'/></Section>",
         kFlagCorvan,
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        configure(c.sections);
        const std::string id = std::to_string(++n);
        const RunRecord one = run(c.flags, 1, "C:\\runs\\one" + id);
        EXPECT_TRUE(ranElsewhere().empty()) << c.name;
        forgetThreads();
        const RunRecord several = run(c.flags, 4, "C:\\runs\\four" + id);
        expectSameRun(one, several, c.name);
        const std::set<std::string> elsewhere = ranElsewhere();
        EXPECT_FALSE(elsewhere.empty()) << c.name << ": no command ran before its turn";
        for (const std::string& line : c.inPlace) EXPECT_EQ(elsewhere.count(line), 0u) << c.name << ": " << line;
        if (!c.oneTask.empty()) {
            EXPECT_GT(threadsRunning(c.oneTask), 1u) << c.name << ": its commands ran one by one";
        }
        // A command started while another was being started must not hold that one's output
        // open until it ends itself.
        for (const sim::SimPlatform::ChildContext& child : sim.started)
            EXPECT_EQ(child.otherPipesInherited, 0u) << c.name << ": " << child.commandLine;
        forgetThreads();
    }
}

// The files of commands run ahead are out of sight until their turn: a task that lists or
// collects the log folder sees what it would see with one command at a time, and neither the
// run's lock nor where those files wait. A folder in an output file's place ends that command in
// its turn, as with one at a time.
TEST_F(CommandJobsTest, CommandsRunAheadShowNothingBeforeTheirTurn) {
    configure("<Section option='sysinfo'><OS/><ListFiles path='%RUN%\\*' recursive='true'/>"
              "<CollectFiles path='%RUN%\\ZEP-Sysinfo-MACAddr.txt'/><CollectFiles path='%RUN%\\*.txt'/>"
              "<systeminfo/><getmac/><tasklist/><GroupPolicyHTML/></Section>");
    // Before the listings, the commands run ahead have written their files.
    const auto afterCommandsAhead = [&](const std::string& folder) {
        return [this, folder](Cdiagcore& e) {
            if (e.progress.currentTask != "ListFiles") return;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            const auto writtenAnywhere = [&](const std::string& name) {
                std::error_code ec;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(sim.hostPath(folder), ec))
                    if (entry.path().filename() == name) return true;
                return false;
            };
            while (!(writtenAnywhere("ZEP-Sysinfo-MACAddr.txt") && writtenAnywhere("ZEP-Sysinfo-GroupPolicy.html")) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    };
    // The listings give the times of the run's own files, which two runs do not share.
    const auto withoutFileTimes = [](RunRecord r) {
        static const std::regex times(" (Creation|LastAccess|LastWrite)Time=\"[^\"]*\"");
        r.mainLog = std::regex_replace(r.mainLog, times, "");
        for (auto& entry : r.extraLogs) entry.second = std::regex_replace(entry.second, times, "");
        return r;
    };
    const RunRecord one = withoutFileTimes(run(kFlagSysinfo, 1, "C:\\runs\\ahead1"));
    const RunRecord several =
        withoutFileTimes(run(kFlagSysinfo, 4, "C:\\runs\\ahead4", afterCommandsAhead("C:\\runs\\ahead4")));
    expectSameRun(one, several, "listings of the log folder");
    EXPECT_NE(several.mainLog.find("Invalid path.  (error code: 2)"), std::string::npos) << several.mainLog;
    EXPECT_EQ(several.mainLog.find("zep.lock"), std::string::npos) << several.mainLog;
    EXPECT_EQ(several.mainLog.find("zep-staging"), std::string::npos) << several.mainLog;
    EXPECT_FALSE(sim.exists("C:\\runs\\ahead4\\zep-staging")) << "removed at the end of the run";

    for (const char* folder : {"C:\\runs\\held1", "C:\\runs\\held4"})
        std::filesystem::create_directories(sim.hostPath(std::string(folder) + "\\ZEP-Sysinfo-MACAddr.txt"));
    const RunRecord heldOne = withoutFileTimes(run(kFlagSysinfo, 1, "C:\\runs\\held1"));
    const RunRecord heldSeveral = withoutFileTimes(run(kFlagSysinfo, 4, "C:\\runs\\held4"));
    expectSameRun(heldOne, heldSeveral, "a folder in an output file's place");
    EXPECT_NE(heldSeveral.mainLog.find("Could not create <D>\\ZEP-Sysinfo-MACAddr.txt: Access is denied. "
                                       "The command was ended."),
              std::string::npos)
        << heldSeveral.mainLog;
}

// The configuration's "jobs" sets the number; the engine's (the console's -jobs) overrides it.
TEST_F(CommandJobsTest, TheConfigurationSetsTheNumberAndTheConsoleOverridesIt) {
    const std::string sections =
        "<Section option='sysinfo'><systeminfo/><IpConfig/><tasklist/><NetStat/></Section>";
    struct Case {
        const char* root;
        uint32_t given;
        bool parallel;
    } cases[] = {
        {" jobs='4'", 0, true},
        {" jobs='4'", 1, false},
        {"", 3, true},
        {" jobs='0'", 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        configure(sections, c.root);
        run(kFlagSysinfo, c.given, "C:\\runs\\jobs" + std::to_string(++n));
        EXPECT_EQ(!ranElsewhere().empty(), c.parallel) << c.root << " " << c.given;
        forgetThreads();
    }
}

// An output held for later counts against the room of one output; a command whose output does
// not fit then runs again in its turn, so that the log is that of a run with one at a time.
TEST_F(CommandJobsTest, HeldOutputsShareTheLimitOfOneOutput) {
    struct RestoreSettings {
        ~RestoreSettings() { taskSettings() = TaskSettings(); }
    } restore;
    // Each of the three outputs (about 40 bytes) fits alone, two fit together, three do not.
    taskSettings().elementModeMemoryLimit = 100;
    setDuration("systeminfo", 1000);
    configure("<Section option='sysinfo'><systeminfo/><IpConfig/><NetStat/><RouteTable/></Section>");
    const RunRecord one = run(kFlagSysinfo, 1, "C:\\runs\\m1");
    const RunRecord several = run(kFlagSysinfo, 4, "C:\\runs\\m4");
    expectSameRun(one, several, "limit of 100 bytes");
    EXPECT_EQ(one.mainLog.find("more than the log can hold"), std::string::npos);
    const size_t runs = startedCount("ipconfig /all") + startedCount("netstat -ban") + startedCount("route print");
    // Three runs at one job; at four, at least one output did not fit and ran again.
    EXPECT_GT(runs, 3u + 3u);
}

// A stop ends every command at once; the results up to the first task that had not finished
// are kept, in order, and no output of a later task is left behind.
TEST_F(CommandJobsTest, AStopKeepsTheResultsBeforeTheFirstUnfinishedTask) {
    configure(
        "<Section option='sysinfo'><OS/><systeminfo/><NetStat/><getmac/><tasklist/><EnvVars/><arp/><RouteTable/>"
        "</Section>");
    struct Case {
        const char* stopAt;  // the task announced when the stop is asked for
        uint32_t slowMs;     // how long systeminfo and tasklist take
        // The stop waits until NetStat and getmac, which follow systeminfo, have ended: until
        // the workers that ran them have started the two commands left (arp and route; the four
        // workers start systeminfo, NetStat, getmac and tasklist first).
        bool afterShortOnesEnded;
        std::string expectedResults;  // element names of the main log's results, in order
    } cases[] = {
        // systeminfo, the next task, had not finished.
        {"OS", 20000, false, "OS"},
        // systeminfo, in turn, is cut by the stop; NetStat and getmac had ended before it and are
        // kept; tasklist had not ended.
        {"systeminfo", 20000, true, "OS systeminfo NetStat getmac"},
        // EnvVars runs in its place; arp had ended long before and is kept.
        {"EnvVars", 100, false, "OS systeminfo NetStat getmac tasklist EnvVars arp RouteTable"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedResults);
        setDuration("systeminfo", c.slowMs);
        setDuration("tasklist", c.slowMs);
        const std::string folder = "C:\\runs\\stop" + std::to_string(++n);
        const RunRecord record = run(kFlagSysinfo, 4, folder, [&](Cdiagcore& e) {
            if (e.progress.currentTask != c.stopAt || e.progress.stopRequested) return;
            if (c.afterShortOnesEnded) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                while (!(startedCount("arp -a") && startedCount("route print")) &&
                       std::chrono::steady_clock::now() < deadline) {
                    auto held = sim.core.hold();
                    sim.core.waitFor(held, 5);
                }
            }
            e.progress.stopRequested = true;
        });
        TiXmlDocument log;
        log.Parse(record.mainLog.c_str());
        std::string results;
        const TiXmlElement* section = log.RootElement()->FirstChildElement("Section");
        for (const TiXmlElement* r = section->FirstChildElement(); r; r = r->NextSiblingElement()) {
            results += (results.empty() ? "" : " ") + std::string(r->Value());
            // A command cut by the stop says so.
            if (c.slowMs > 1000 && std::strcmp(r->Value(), "systeminfo") == 0) {
                const TiXmlElement* output = r->FirstChildElement();
                ASSERT_NE(output, nullptr);
                EXPECT_STREQ(output->Attribute("Error"), "The collection was stopped before the command ended.");
            }
        }
        EXPECT_EQ(results, c.expectedResults);
        // The outputs of the results kept are archived; no other is left in the log folder.
        const auto archived = [&](const std::string& file) {
            return std::any_of(record.entryNames.begin(), record.entryNames.end(), [&](const std::string& name) {
                return name.size() > file.size() && name.compare(name.size() - file.size(), file.size(), file) == 0;
            });
        };
        const bool tasklistKept = c.expectedResults.find("tasklist") != std::string::npos;
        EXPECT_EQ(archived("ZEP-Sysinfo-Tasklist.csv"), tasklistKept);
        EXPECT_EQ(archived("ZEP-Sysinfo-MACAddr.txt"), c.expectedResults.find("getmac") != std::string::npos);
        if (!tasklistKept) {
            EXPECT_FALSE(sim.exists(folder + "\\ZEP-Sysinfo-Tasklist.csv"));
        }
        if (c.expectedResults.find("arp") == std::string::npos) {
            EXPECT_FALSE(sim.exists(folder + "\\ZEP-Sysinfo-ArpEntries.txt"));
        }
    }
}

// With N jobs, N commands run at once whenever N are ready, and never more: also while the
// collecting thread works on a task of its own and while it waits for the task in turn.
TEST_F(CommandJobsTest, NJobsRunNCommandsAtOnce) {
    for (const char* program : {"ipconfig", "netstat", "tasklist", "systeminfo", "route", "getmac", "arp"})
        setDuration(program, 300);
    configure("<Section option='sysinfo'><OS/><IpConfig/><NetStat/><tasklist/><systeminfo/><RouteTable/><getmac/>"
              "<arp/><EnvVars/></Section>");
    const RunRecord one = run(kFlagSysinfo, 1, "C:\\runs\\n1");
    EXPECT_EQ(takeMostAtOnce(), 1u);
    for (uint32_t jobs : {2u, 3u, 4u}) {
        {
            const auto held = sim.core.hold();
            sim.started.clear();
        }
        // While the collecting thread is at its own first task, the commands after it are ready.
        const RunRecord several = run(kFlagSysinfo, jobs, "C:\\runs\\n" + std::to_string(jobs), [&](Cdiagcore& e) {
            if (e.progress.currentTask == "OS") waitForStarts(jobs);
        });
        expectSameRun(one, several, std::to_string(jobs) + " jobs");
        EXPECT_EQ(takeMostAtOnce(), jobs) << jobs << " jobs";
    }
}

// The commands known to take longest start first; the results stay in configuration order.
TEST_F(CommandJobsTest, TheLongestKnownCommandsStartFirst) {
    for (const char* program : {"ipconfig", "netstat", "getmac", "arp", "gpresult", "systeminfo"})
        setDuration(program, 100);
    const std::string sections =
        "<Section option='sysinfo'><OS/><IpConfig/><NetStat/><getmac/><systeminfo/><arp/><GroupPolicy/></Section>";
    configure(sections);
    const RunRecord one = run(kFlagSysinfo, 1, "C:\\runs\\l1");
    {
        const auto held = sim.core.hold();
        sim.started.clear();
    }
    // The workers choose while the collecting thread is still at its own first task.
    const RunRecord two = run(kFlagSysinfo, 2, "C:\\runs\\l2", [&](Cdiagcore& e) {
        if (e.progress.currentTask == "OS") waitForStarts(2);
    });
    expectSameRun(one, two, "two jobs");
    EXPECT_LE(takeMostAtOnce(), 2u);
    const std::vector<std::string> order = startOrder();
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2),
              (std::set<std::string>{"gpresult /Z", "systeminfo /FO LIST"}));
}
