// The log folder: one look for the run and its plan before anything is made, full paths of
// relative folders, links, and nothing left behind by a run that refuses its folder.
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/core/log_folder.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;

namespace {

const char* const kConfig = "C:\\cfg\\zepconfig.xml";
const char* const kTemp = "C:\\Users\\support\\AppData\\Local\\Temp\\";

// Every folder and file below the simulated root, as host paths.
std::set<std::string> everything(const zep::sim::SimPlatform& sim) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sim.core.root))
        found.insert(entry.path().string());
    return found;
}

}  // namespace

TEST(FullPathTest, RelativeFoldersAreMadeFullOnce) {
    struct Case {
        const char* path;
        const char* current;
        const char* full;
    } cases[] = {
        {"out", "C:\\Users\\a", "C:\\Users\\a\\out"},
        {"rel\\out\\", "C:\\Users\\a", "C:\\Users\\a\\rel\\out"},
        {"..\\x", "C:\\Users\\a", "C:\\Users\\x"},
        {"..\\..\\..\\x", "C:\\Users\\a", "C:\\x"},
        {".\\a/b", "C:\\w", "C:\\w\\a\\b"},
        {"\\x", "C:\\Users\\a", "C:\\x"},
        {"D:x", "C:\\Users\\a", "D:\\x"},
        {"c:x", "C:\\Users\\a", "c:\\Users\\a\\x"},
        {"C:\\a\\.\\b\\\\", "", "C:\\a\\b"},
        {"C:\\", "D:\\w", "C:\\"},
        {"C:", "D:\\w", "C:\\"},
        {"\\\\srv\\share\\a\\..\\b", "C:\\w", "\\\\srv\\share\\b"},
        {"out. ", "C:\\w", "C:\\w\\out. "},
        {"\\\\?\\C:\\x\\..\\y\\", "C:\\w", "\\\\?\\C:\\x\\..\\y"},
        {"sub", "\\\\srv\\share\\w", "\\\\srv\\share\\w\\sub"},
    };
    for (const Case& c : cases) EXPECT_EQ(fullPathOf(c.path, c.current), c.full) << c.path << " in " << c.current;
}

class LogFolderTest : public SimTest {
protected:
    LogFolderTest() {
        installQzip(sim);
        sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig><Section option='sysinfo'><OS/></Section></DiagConfig>");
        sim.system.currentDirectory = "C:\\Users\\support\\Downloads";
        sim.writeFile("C:\\Users\\support\\Downloads\\zepcli.zip", "");
    }

    // The run's message, or "" when it ran.
    std::string runInto(const char* logDirectory) {
        Cdiagcore engine(kConfig);
        char buffer[512];
        const bool ran = engine.collectInfo(kFlagSysinfo, logDirectory, buffer);
        EXPECT_EQ(ran, buffer[0] == '\0') << buffer;
        return buffer;
    }

    // The plan's lines after the free-space line's place, joined as the run's message would be.
    std::string planInto(const char* logDirectory, bool& planned) {
        Cdiagcore engine(kConfig);
        std::vector<std::string> lines;
        planned = engine.planRun(kFlagSysinfo, logDirectory, lines);
        std::string tail;
        for (auto line = lines.begin(); line != lines.end(); ++line)
            if (line->rfind("Estimated archive size", 0) == 0) {
                for (++line; line != lines.end(); ++line) tail += *line + "\n";
                break;
            }
        return tail;
    }
};

// Folders the run used to refuse only after the plan had called them fine: the plan now refuses
// them with the run's own words, and the refused run leaves nothing behind.
TEST_F(LogFolderTest, ThePlanRefusesWhatTheRunRefusesAndTheRunLeavesNothing) {
    sim.writeFile("C:\\afile", "a file");
    sim.writeFile("C:\\Windows\\system32\\kernel32.dll", "");
    sim.addLink("C:\\Users\\support\\Downloads\\logs", "C:\\Windows\\system32");
    sim.addLink("C:\\Users\\support\\Downloads\\gone", "C:\\Windows\\gone");
    struct Case {
        const char* given;
        std::string message;
    } cases[] = {
        {"C:\\out. ", "The log folder C:\\out. \\ cannot be used: the folder name \"out. \" ends in a dot or a blank, "
                      "which the system drops\n"},
        {"C:\\out.\\run", "The log folder C:\\out.\\run\\ cannot be used: the folder name \"out.\" ends in a dot or a "
                          "blank, which the system drops\n"},
        {"Q:\\out", "The log folder Q:\\out\\ cannot be used: the drive Q: cannot be reached (error 2: The system "
                    "cannot find the file specified.)\n"},
        {"C:\\afile", "The log folder C:\\afile\\ cannot be used: C:\\afile is a file, not a folder\n"},
        {"C:\\afile\\run", "The log folder C:\\afile\\run\\ cannot be used: C:\\afile is a file, not a folder\n"},
        {"logs", "The log folder C:\\Users\\support\\Downloads\\logs\\ cannot be used: it is a junction or symbolic "
                 "link to C:\\Windows\\system32, and a run writes through a link only into a folder that -logdir "
                 "gives by its full path\n"},
        {"gone", "The log folder C:\\Users\\support\\Downloads\\gone\\ cannot be used: it is a junction or symbolic "
                 "link to a place that cannot be reached, and a run writes through a link only into a folder that "
                 "-logdir gives by its full path\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::set<std::string> before = everything(sim);
        bool planned = true;
        EXPECT_EQ(planInto(c.given, planned), c.message);
        EXPECT_FALSE(planned);
        EXPECT_EQ(runInto(c.given), c.message);
        EXPECT_EQ(everything(sim), before);
    }
}

TEST_F(LogFolderTest, ARefusedRunRemovesTheFoldersItMade) {
    struct Case {
        uint32_t creationsBeforeFailure;  // the levels C:\new and C:\new\deep, then the write test
        std::string message;
    } cases[] = {
        {1, "Could not create log directory.\nYou don't have write permissions\nC:\\new\\deep: error 5: Access is "
            "denied.\n"},
        {2, "Temp folder doesn't have write persmissions. Please specify a different location using the zepcli.exe "
            "-logdir=\"path\" command \nC:\\new\\deep\\test: error 5: Access is denied.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creationsBeforeFailure);
        sim.core.fail("CreateDirectoryA", err::kAccessDenied, c.creationsBeforeFailure);
        EXPECT_EQ(runInto("C:\\new\\deep"), c.message);
        EXPECT_FALSE(sim.exists("C:\\new"));
        sim.core.clearFailures();
    }
}

// A relative folder is the current folder's: the archive's path, the main log's entry and every
// output name are full paths.
TEST_F(LogFolderTest, ARelativeFolderIsMadeFullOnceAtTheStart) {
    struct Case {
        const char* given;
        std::string folder;
        std::string entry;
    } cases[] = {
        {"rel\\out", "C:\\Users\\support\\Downloads\\rel\\out\\", "Users/support/Downloads/rel/out/zeplog.xml"},
        {"..\\x", "C:\\Users\\support\\x\\", "Users/support/x/zeplog.xml"},
        {"\\\\?\\C:\\new\\deep", "\\\\?\\C:\\new\\deep\\", "new/deep/zeplog.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Cdiagcore engine(kConfig);
        char buffer[512];
        ASSERT_TRUE(engine.collectInfo(kFlagSysinfo, c.given, buffer)) << buffer;
        ASSERT_TRUE(engine.archiveZepConfigAndLog());
        EXPECT_EQ(engine.logFile, c.folder + "zeplog.xml");
        EXPECT_EQ(engine.logsArchiveFile.rfind(c.folder, 0), 0u) << engine.logsArchiveFile;
        const ZipRead zip = readZip(sim.hostPath(engine.logsArchiveFile));
        bool found = false;
        for (const ZipEntryRead& entry : zip.entries) found = found || entry.name == c.entry;
        EXPECT_TRUE(found) << c.entry;
    }
}

// A junction given by its full path is used, and the plan says where it leads; the default
// folder or a relative one that is a link is refused (above).
TEST_F(LogFolderTest, ALinkGivenByItsFullPathIsUsedAndThePlanSaysWhereItLeads) {
    sim.writeFile("D:\\data\\keep", "");
    sim.addLink("C:\\logs", "D:\\data");
    bool planned = false;
    const std::string plan = planInto("C:\\logs", planned);
    EXPECT_TRUE(planned);
    EXPECT_EQ(plan.rfind("The log folder C:\\logs\\ is a junction or symbolic link to D:\\data: the run writes there, "
                         "as -logdir gives the link by its full path\n",
                         0),
              0u)
        << plan;
    EXPECT_EQ(runInto("C:\\logs"), "");
    EXPECT_TRUE(sim.exists("D:\\data\\zeplog.xml"));

    sim.addLink(std::string(kTemp) + "zep", "D:\\data");
    EXPECT_EQ(runInto(nullptr), "The log folder " + std::string(kTemp) +
                                    "zep\\ cannot be used: it is a junction or symbolic link to D:\\data, and a run "
                                    "writes through a link only into a folder that -logdir gives by its full path\n");
}
