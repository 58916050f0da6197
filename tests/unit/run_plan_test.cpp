// Cdiagcore::planRun over files of the simulated drive E: whose sizes and ages are known.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "support/sim_test.h"

using namespace zep;

namespace {

// Each plan() call writes the configuration here and loads it from here, and a configuration that
// fails to load is reported with this path in front of the reason.
const char* kPath = "C:\\cfg\\zepconfig.xml";
constexpr uint64_t kMiB = 1048576;

}  // namespace

// Fixture for planning a run: writeFile makes sized, aged files on the simulated drives, and
// plan() loads a configuration and collects the plan's lines.
class RunPlanTest : public SimTest {
protected:
    // The files' ages are told against the host's clock.
    void SetUp() override {
        // The simulated clock is set to the host's UTC time because writeFile ages files by the
        // host's file times. The two clocks must agree, or the age filter would count from a
        // different moment.
        const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        const std::tm* utc = std::gmtime(&seconds);
        // gmtime counts years from 1900 and months from 0, so both are shifted to calendar values.
        sim.system.now = UtcTime{utc->tm_year + 1900, utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min,
                                 utc->tm_sec};
        sim.writeFile("E:\\drive.txt", "");  // the drive exists
    }

    // The file's content is size 'x' bytes, so its size on disk is exactly size. Its write time is
    // moved back by writtenAgo, and the default of zero leaves it just written.
    void writeFile(const std::string& name, size_t size, std::chrono::hours writtenAgo = std::chrono::hours(0)) {
        sim.writeFile(name, std::string(size, 'x'));
        // The shift uses the filesystem's own clock, so it lands on the same scale that
        // last_write_time reads.
        std::filesystem::last_write_time(sim.hostPath(name), std::filesystem::file_time_type::clock::now() - writtenAgo);
    }

    // Each call builds a fresh engine from the written configuration. The lines come back whether
    // planning succeeds or not, so a test can read the reason for a refusal.
    std::vector<std::string> plan(const std::string& config, uint32_t flags, bool expectPlanned = true,
                                  const char* logDirectory = "E:\\out") {
        sim.writeFile(kPath, config);
        Cdiagcore engine(kPath);
        std::vector<std::string> lines;
        // EXPECT rather than ASSERT, so the lines are still returned when the outcome differs from
        // expectPlanned.
        EXPECT_EQ(engine.planRun(flags, logDirectory, lines), expectPlanned);
        return lines;
    }
};

// With maxsize='1' and age='7', only a.log (1000 bytes) and big.log (cut to 1048576) are taken.
// old.log is 30 days old and deep.log is below the folder. The total is 1000 + 1048576 = 1049576
// bytes, or 1.0 MiB.
TEST_F(RunPlanTest, ListsTasksAndCountsTheFilesAFileTaskWouldTakeNow) {
    writeFile("E:\\Logs\\a.log", 1000);
    writeFile("E:\\Logs\\big.log", 3 * kMiB);  // cut to the task's 1 MiB
    writeFile("E:\\Logs\\old.log", 10, std::chrono::hours(30 * 24));
    writeFile("E:\\Logs\\sub\\deep.log", 5);  // below the folder: not without recursive
    // 300 MiB is above the 200 MiB a run needs plus the estimate of about 1 MiB, which gives
    // "enough".
    sim.system.freeBytes['E'] = 300 * kMiB;
    const std::string config =
        "<DiagConfig>\n"
        "<Section option='sysinfo'>\n"
        "  <OS/><IpConfig/><Nope/>\n"
        "  <CollectFiles path='E:\\Logs\\*' maxsize='1' age='7'/>\n"
        "  <ListFiles path='E:\\Logs' recursive='true'/>\n"
        "  <CollectFiles path='E:\\Missing\\*'/>\n"
        "</Section>\n"
        "<Section option='corvan'><Product name='AV'><EnvVars/></Product><Other/></Section>\n"
        "</DiagConfig>\n";
    const std::vector<std::string> expected = {
        "Section sysinfo:",
        "  OS: read from the system",
        "  IpConfig: ipconfig /all",
        "  Nope: unknown task, recorded as unrecognised",
        "  CollectFiles: E:\\Logs\\*: 2 files, 1049576 bytes",
        // The four files, the folder below and the folder itself.
        "  ListFiles: E:\\Logs: 6 entries listed",
        "  CollectFiles: E:\\Missing\\*: Invalid path.  (error code: 2)",
        "Section corvan:",
        "  Product AV:",
        "    EnvVars: read from the system",
        "  Other: no product, recorded as unrecognised",
        "External commands at the same time: 1",
        "Estimated archive size: 1.0 MiB of collected files before compression, plus the command outputs and the logs",
        "Free space for the log folder E:\\out\\: 300.0 MiB, enough",
        "E-mail limit of the dialog program (20.0 MiB): within it",
    };
    // Both flags are set, so the plan covers the sysinfo and corvan sections in configuration
    // order.
    EXPECT_EQ(plan(config, kFlagSysinfo | kFlagCorvan), expected);
    // Nothing was written: not even the log folder.
    EXPECT_FALSE(sim.exists("E:\\out"));
    // Planning starts no external command, not even the ipconfig that the plan lists.
    EXPECT_TRUE(sim.started.empty());
}

// The 25 MiB file is 26214400 bytes. 150 MiB is below 200 MiB plus 25 MiB, so the space is not
// enough, and 25 MiB is above the 20 MiB mail limit.
TEST_F(RunPlanTest, ComparesTheEstimateWithTheFreeSpaceAndTheMailLimit) {
    writeFile("E:\\Dumps\\memory.dmp", 25 * kMiB);
    sim.system.freeBytes['E'] = 150 * kMiB;
    const std::vector<std::string> lines =
        plan("<DiagConfig maxsize='30'><Section option='malware'><CollectFiles path='E:\\Dumps\\*'/></Section>"
             "</DiagConfig>",
             kFlagMalware, false);  // a run refuses a drive with less than 200 MiB free
    const std::vector<std::string> expected = {
        "Section malware:",
        "  CollectFiles: E:\\Dumps\\*: 1 files, 26214400 bytes",
        "External commands at the same time: 1",
        "Estimated archive size: 25.0 MiB of collected files before compression, plus the command outputs and the "
        "logs",
        "Free space for the log folder E:\\out\\: 150.0 MiB, not enough (a run needs 200 MiB and the archive)",
        "E-mail limit of the dialog program (20.0 MiB): above it, the archive is to be uploaded on the support web "
        "page",
    };
    EXPECT_EQ(lines, expected);
}

// The console's -jobs (the engine's jobs) before the configuration's "jobs", else one at a time.
TEST_F(RunPlanTest, ShowsHowManyCommandsWouldRunAtTheSameTime) {
    // rootAttributes is appended to the root tag, given is put into the engine's jobs, and line is
    // the count the plan should show.
    struct Case {
        const char* rootAttributes;
        uint32_t given;
        const char* line;
    } cases[] = {
        {"", 0, "External commands at the same time: 1"},
        {" jobs='4'", 0, "External commands at the same time: 4"},
        {" jobs='4'", 2, "External commands at the same time: 2"},
        {" jobs='40'", 0, "External commands at the same time: 1"},
    };
    for (const Case& c : cases) {
        // The configuration is written here instead of through plan(), because jobs must be set on
        // the engine between its construction and planRun. A configured 40 still yields 1, so that
        // value is not taken.
        sim.writeFile(kPath, std::string("<DiagConfig") + c.rootAttributes + "><Section option='sysinfo'/></DiagConfig>");
        Cdiagcore engine(kPath);
        engine.jobs = c.given;
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.planRun(kFlagSysinfo, "E:\\out", lines));
        // The count line is searched for anywhere in the plan, and a failing case prints its
        // attributes and given count.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.rootAttributes << " " << c.given;
    }
}

// The Section tag is never closed, so loading fails. The plan is then just that one reason line
// and planRun returns false.
TEST_F(RunPlanTest, AConfigurationThatDoesNotLoadGivesItsReason) {
    EXPECT_EQ(plan("<DiagConfig><Section></DiagConfig>", kFlagSysinfo, false),
              std::vector<std::string>{"C:\\cfg\\zepconfig.xml - Error reading end tag."});
}

// The plan weighs the folder the run would use: the log directory expanded, an empty one the default.
TEST_F(RunPlanTest, WeighsTheLogFolderTheRunWouldUse) {
    sim.system.freeBytes['E'] = 300 * kMiB;
    const std::string config = "<DiagConfig><Section option='sysinfo'><OS/></Section></DiagConfig>";
    struct Case {
        const char* given;
        std::string folder;
    } cases[] = {
        {"E:\\out\\%USERNAME%", "E:\\out\\support\\"},
        {"", std::string(sim.system.tempPath) + "zep\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::vector<std::string> lines = plan(config, kFlagSysinfo, true, c.given);
        ASSERT_GE(lines.size(), 2u);
        // The free-space line is second to last because the mail-limit line always ends a
        // successful plan.
        const std::string& weighed = lines[lines.size() - 2];
        // rfind with position 0 matches only at the start, so this is a prefix check.
        EXPECT_EQ(weighed.rfind("Free space for the log folder " + c.folder + ": ", 0), 0u) << weighed;
    }
    // A 40000-character directory name is refused, and the last line gives the reason.
    const std::vector<std::string> refused = plan(config, kFlagSysinfo, false, std::string(40000, 'x').c_str());
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back().rfind("The log directory cannot be used: ", 0), 0u) << refused.back();

    // A file where the folder, or a folder above it, should be: the run refuses it, so does the plan.
    sim.writeFile("E:\\afile", "x");
    // Both the folder itself and the folder below a file get the trailing backslash. Both are
    // refused with a message that names the file in the way.
    for (const char* given : {"E:\\afile", "E:\\afile\\run"}) {
        SCOPED_TRACE(given);
        const std::vector<std::string> lines = plan(config, kFlagSysinfo, false, given);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  "The log folder " + std::string(given) + "\\ cannot be used: E:\\afile is a file, not a folder");
    }
}
