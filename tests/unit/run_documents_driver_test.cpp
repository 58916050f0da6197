// A run writes its report page and manifest beside the main log and archives them after its last
// task, before the main log and the configuration; the manifest agrees with the archive.
#include <zlib.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/core/zip_directory.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;

namespace {

// Configuration path that every engine in this file is built with. The fixture writes the file
// here before each run, and the archive stores it as "cfg/zepconfig.xml", without the drive.
const char* const kConfig = "C:\\cfg\\zepconfig.xml";
// Folder where the report page and manifest are expected when collectInfo gets a null log folder.
// Both reads in this test build their paths from it.
const char* const kTemp = "C:\\Users\\support\\AppData\\Local\\Temp\\";
const char* const kWorkDir = "C:\\Users\\support\\AppData\\Local\\Temp\\zep\\";

// zlib's crc32, seeded with 0, over the whole string. This is the checksum a zip entry carries, so
// it can be compared directly with the manifest's "crc32" for the same archived bytes.
uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

class RunDocumentsDriverTest : public SimTest {
protected:
    // Runs before any test body, so every collectInfo and archive call in this fixture has the
    // simulated archiver available.
    RunDocumentsDriverTest() { installQzip(sim); }

    // Wraps the sections in a DiagConfig root of version 7.1, which the manifest reports back as
    // configurationVersion. The null log folder sends the documents to kTemp, and the message
    // buffer is discarded.
    bool run(const std::string& sections, uint32_t flags) {
        sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig version=\"7.1\">" + sections + "</DiagConfig>");
        char message[512];
        return engine.collectInfo(flags, nullptr, message);
    }

    // Throws if the manifest is missing or is not JSON, which fails the test outright.
    nlohmann::json manifest() { return nlohmann::json::parse(sim.readFile(std::string(kTemp) + "zepmanifest.json")); }

    // Built from the path alone; run writes the configuration file only later.
    Cdiagcore engine{kConfig};
};

TEST_F(RunDocumentsDriverTest, DocumentsComeAfterTheTasksAndBeforeTheLogAndAgreeWithTheArchive) {
    sim.writeFile("C:\\Users\\support\\AppData\\Local\\data\\a.txt", "collected text");
    // The unknown element becomes the failed task "Unrecognised XML node.". Checksums on
    // CollectFiles is what gives the collected file its sha1.
    ASSERT_TRUE(run("<Section option='sysinfo'><Nonsense id='1'/>"
                    "<CollectFiles path='C:\\Users\\support\\AppData\\Local\\data\\*.txt' checksums='true'/></Section>",
                    kFlagSysinfo));
    ASSERT_TRUE(engine.archiveZepConfigAndLog());
    EXPECT_EQ(std::string(engine.getReportLocation()), std::string(kTemp) + "zepreport.html");

    const ZipRead zip = readZip(sim.hostPath(engine.logsArchiveFile));
    ASSERT_TRUE(zip.ok()) << zip.problems[0];
    std::vector<std::string> names;
    for (const ZipEntryRead& e : zip.entries) names.push_back(e.name);
    // Archive order: the collected file, then the two documents written after the last task, then
    // the configuration and the main log added by archiveZepConfigAndLog. Drive letters are
    // dropped from paths.
    ASSERT_EQ(names, (std::vector<std::string>{"Users/support/AppData/Local/data/a.txt",
                                               "zepreport.html", "zepmanifest.json", "cfg/zepconfig.xml",
                                               "Users/support/AppData/Local/Temp/zeplog.xml"}));
    // Both stay in the log folder as archived.
    EXPECT_EQ(zip.entries[1].data, sim.readFile(engine.getReportLocation()));
    EXPECT_EQ(zip.entries[2].data, sim.readFile(std::string(kTemp) + "zepmanifest.json"));

    const nlohmann::json m = manifest();
    // The manifest can describe only what was archived before itself, so only the collected file
    // and the report page appear here.
    const auto& entries = m["archive"]["entries"];
    ASSERT_EQ(entries.size(), 2u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]["name"], zip.entries[i].name);
        EXPECT_EQ(entries[i]["size"], zip.entries[i].data.size());
        EXPECT_EQ(entries[i]["crc32"], crcOf(zip.entries[i].data));
    }
    // The manifest itself, the configuration and the main log are listed by name only, in archive
    // order.
    EXPECT_EQ(m["archive"]["laterEntries"],
              nlohmann::json({names[2], names[3], names[4]}));
    EXPECT_EQ(entries[0]["sha1"], "7516B2E118B10E3A1261FB6551F5DBE6F66A347A");
    // Only files collected with checksums get a sha1; the report page has none.
    EXPECT_FALSE(entries[1].contains("sha1"));

    ASSERT_EQ(m["tasks"].size(), 2u);
    EXPECT_EQ(m["tasks"][0]["outcome"], "failed");
    EXPECT_EQ(m["tasks"][0]["error"], "Unrecognised XML node.");
    // A task's entries are given as archive names.
    EXPECT_EQ(m["tasks"][1]["entries"], nlohmann::json({names[0]}));
    EXPECT_EQ(m["counts"]["filesCollected"], 1);
    EXPECT_EQ(m["needsAttention"].size(), 1u);
    EXPECT_EQ(m["configurationVersion"], "7.1");
    EXPECT_EQ(m["computer"], "PC042");
    EXPECT_EQ(m["outcome"], "finished");
    // A finished run exits with 0 even though one of its tasks failed.
    EXPECT_EQ(m["exitCode"], 0);
    const std::string page = sim.readFile(engine.getReportLocation());
    EXPECT_NE(page.find("<h1>Finished: 1 of 2 tasks failed; 1 thing needs attention</h1>"), std::string::npos);
}

TEST_F(RunDocumentsDriverTest, AStoppedRunWritesBothAndARunThatFailsBeforeItsTasksNeither) {
    engine.progressContext = &engine;
    // The callback captures nothing; it reaches the engine through progressContext.
    engine.progressChanged = [](void* context) {
        auto& e = *static_cast<Cdiagcore*>(context);
        // Requesting the stop once the first task is done leaves one task in the record, outcome
        // "stopped" and exit code 2.
        if (e.progress.tasksDone == 1) e.progress.stopRequested = true;
    };
    ASSERT_TRUE(run("<Section option='sysinfo'><A/><B/><C/></Section>", kFlagSysinfo));
    const nlohmann::json m = manifest();
    EXPECT_EQ(m["outcome"], "stopped");
    EXPECT_EQ(m["exitCode"], 2);
    EXPECT_EQ(m["tasks"].size(), 1u);
    EXPECT_NE(sim.readFile(engine.getReportLocation()).find("data-outcome=\"stopped\""), std::string::npos);

    // The configuration does not load: the archive is open and the main log written, no task ran.
    Cdiagcore failing{"C:\\cfg\\missing.xml"};
    char message[512];
    // A missing configuration fails the run after the main log is written but before any task. No
    // report location is set and neither document is written.
    ASSERT_FALSE(failing.collectInfo(kFlagSysinfo, "C:\\out", message));
    EXPECT_TRUE(sim.exists("C:\\out\\zeplog.xml"));
    EXPECT_EQ(std::string(failing.getReportLocation()), "");
    EXPECT_FALSE(sim.exists("C:\\out\\zepreport.html"));
    EXPECT_FALSE(sim.exists("C:\\out\\zepmanifest.json"));
}
