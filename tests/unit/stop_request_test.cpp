// Every long task reads the stop flag inside its work, not only the driver between tasks: with
// the flag set after the first unit of work (a registry value, a block of a digest, a query,
// a folder of a walk, the backup of a log), the task ends at once and says what it gave up.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/registry_dump.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"
#include "support/xml_test.h"

using namespace zep;
using zep::sim::SimPlatform;

namespace {

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

int countOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

class StopRequestTest : public SimTest {
protected:
    void SetUp() override {
        installQzip(sim);
        sim.writeFile(logDir + "\\keep", "");
        ASSERT_TRUE(engine.logsArchive.open(logDir + "\\logs.zip"));
    }
    void TearDown() override { sim.core.onCall = nullptr; }

    // Sets the stop flag once `function` has been called `calls` times, and from then on counts
    // the further calls of it.
    void stopAfter(const std::string& function, int calls) {
        sim.core.onCall = [this, function, calls](const std::string& called) {
            if (called != function) return;
            if (engine.progress.stopRequested) {
                ++callsAfterStop;
            } else if (++callsBeforeStop == calls) {
                engine.progress.stopRequested = true;
            }
        };
    }

    std::unique_ptr<TiXmlElement> process(const std::string& xml) {
        TiXmlDocument doc;
        doc.Parse(xml.c_str());
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, doc.RootElement(), logDir.c_str()));
    }

    ZipRead archive() { return readZip(sim.hostPath(logDir + "\\logs.zip")); }

    const std::string logDir = "C:\\Zep Logs";
    Cdiagcore engine{"C:\\zepconfig.xml"};
    int callsBeforeStop = 0;
    int callsAfterStop = 0;
};

TEST_F(StopRequestTest, EachLongTaskGivesUpItsWorkAtTheNextUnit) {
    struct Case {
        const char* name;
        std::function<void(SimPlatform&)> fixture;
        const char* task;
        const char* unit;  // the call that does one unit of the task's work
        int unitsBeforeStop;
        std::function<void(const TiXmlElement&)> check;
    } cases[] = {
        {"registry dump",
         [](SimPlatform& simulated) {
             for (int k = 0; k < 20; ++k)
                 for (int v = 0; v < 5; ++v)
                     simulated.setValue(RegView::Own, "HKCU\\Software\\Big\\k" + std::to_string(k), "v" + std::to_string(v),
                                  regtype::kSz, text(std::string("data\0", 5)));
         },
         R"(<CollectReg reg="HKEY_CURRENT_USER\Software\Big"/>)", "RegEnumValueA", 1,
         [this](const TiXmlElement& r) {
             EXPECT_EQ(attributeOf(&r, "Error"), kRegistryDumpStopped);
             EXPECT_EQ(attributeOf(&r, "Success"), "(none)");
             const std::string path = logDir + "\\REG-HKCU-Software-Big.xml";
             const std::string dump = sim.readFile(path);
             EXPECT_EQ(countOf(dump, "<Value "), 1) << dump;
             EXPECT_NE(dump.find(std::string("<Error>") + kRegistryDumpStopped + "</Error>"), std::string::npos);
             // Cut short, yet closed: the file still reads as XML.
             TiXmlDocument doc;
             doc.Parse(dump.c_str());
             EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
             EXPECT_EQ(archive().find(entryNameOf(path)), nullptr) << "an incomplete dump is not archived";
         }},
        {"digest of one large file",
         [](SimPlatform& simulated) { simulated.writeFile("C:\\Data\\big.bin", std::string(6 << 20, 'x')); },
         R"(<ListFiles path="C:\Data\big.bin" checksums="true"/>)", "ReadFile", 1,
         [](const TiXmlElement& r) {
             const TiXmlElement* file = r.FirstChildElement("File");
             ASSERT_NE(file, nullptr);
             EXPECT_EQ(attributeOf(file, "SHA1"), "(none)") << "a digest of part of the file is no digest";
             EXPECT_NE(attributeOf(file, "SizeInBytes"), "(none)");
         }},
        {"database queries",
         [](SimPlatform& simulated) {
             simulated.writeFile(simulated.system.systemDirectory + "\\sqlcmd.exe", "MZ");
             simulated.programs["sqlcmd"] = [](SimPlatform::ChildContext& c) { c.write("1 row\r\n"); };
         },
         "<CorvanDataBaseInfo/>", "CreateProcessA", 1,
         [this](const TiXmlElement& r) {
             EXPECT_EQ(attributeOf(&r, "Error"), "The collection was stopped: the remaining queries were not run.");
             int children = 0;
             for (const TiXmlElement* c = r.FirstChildElement(); c; c = c->NextSiblingElement()) ++children;
             EXPECT_EQ(children, 1) << "only the query that ran is reported";
             EXPECT_EQ(sim.started.size(), 1u);
         }},
        {"multi-level walk of a path expression",
         [](SimPlatform& simulated) {
             for (int u = 0; u < 6; ++u) simulated.writeFile("C:\\Users\\u" + std::to_string(u) + "\\Temp\\a.log", "a");
         },
         // The third look at a path: the first profile folder's Temp, as its own walk starts.
         R"(<ListFiles path="C:\Users\*\Temp\*"/>)", "GetFileAttributesA", 3,
         [](const TiXmlElement& r) { EXPECT_EQ(r.FirstChildElement("File"), nullptr); }},
        {"recursive walk below a folder",
         [](SimPlatform& simulated) {
             for (int d = 0; d < 6; ++d)
                 simulated.writeFile("C:\\Tree\\d" + std::to_string(d) + "\\e\\f\\a.log", "a");
         },
         R"(<CollectFiles path="C:\Tree\*.log" recursive="true"/>)", "FindFirstFileA", 2,
         [](const TiXmlElement& r) { EXPECT_EQ(r.FirstChildElement("File"), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.progress.stopRequested = false;
        callsBeforeStop = callsAfterStop = 0;
        c.fixture(sim);
        stopAfter(c.unit, c.unitsBeforeStop);
        auto result = process(c.task);
        sim.core.onCall = nullptr;
        ASSERT_TRUE(engine.progress.stopRequested) << "the task ended before its first unit of work was done";
        EXPECT_EQ(callsAfterStop, 0) << c.unit << " called again after the stop";
        ASSERT_NE(result, nullptr);
        c.check(*result);
    }
}

// The system writes a backup in one call; the task does not wait for it once the run is stopped.
TEST_F(StopRequestTest, EventLogBackupGivenUpOnAStopLeavesNoFile) {
    sim.eventLogs["SYSTEM"] = "log bytes";
    sim.duringEventLogBackup = [this] { engine.progress.stopRequested = true; };
    auto result = process(R"(<EventLog source="System"/>)");
    EXPECT_STREQ(result->Value(), "EventLog");
    EXPECT_EQ(attributeOf(result.get(), "Error"), "The collection was stopped before the event log was copied.");
    EXPECT_FALSE(sim.exists(sim.system.tempPath + "zep-EventLog-System.evtx"));
    EXPECT_TRUE(engine.archivedFiles.empty());
}

// Through a whole run, as the front ends start it: the stop during the dump reaches the dump.
TEST(StopRequestRunTest, StopDuringADumpOfARun) {
    zep::sim::SimPlatform sim(zep::sim::Recorded::Win7SP1);
    ScopedPlatform scoped(sim.platform());
    installQzip(sim);
    for (int k = 0; k < 20; ++k)
        sim.setValue(RegView::Own, "HKCU\\Software\\Big\\k" + std::to_string(k), "v", regtype::kSz,
                     std::vector<uint8_t>{'d', 0});
    sim.writeFile("C:\\cfg\\zepconfig.xml",
                  "<?xml version=\"1.0\"?><DiagConfig version=\"3\"><Section option=\"sysinfo\">"
                  "<CollectReg reg=\"HKEY_CURRENT_USER\\Software\\Big\"/></Section></DiagConfig>");
    sim.writeFile("C:\\out\\keep", "");
    Cdiagcore engine("C:\\cfg\\zepconfig.xml");
    sim.core.onCall = [&](const std::string& f) {
        if (f == "RegEnumValueA") engine.progress.stopRequested = true;
    };
    char message[512];
    ASSERT_TRUE(engine.collectInfo(kFlagSysinfo, "C:\\out", message)) << message;
    sim.core.onCall = nullptr;
    EXPECT_NE(sim.readFile("C:\\out\\zeplog.xml").find(kRegistryDumpStopped), std::string::npos)
        << sim.readFile("C:\\out\\zeplog.xml");
}

}  // namespace
