// The "EventLog" task: the backup's name per system, its archiving, the messages of each
// failure, and the backup file removed in every case.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"
#include "support/xml_test.h"

using namespace zep;
using zep::sim::Recorded;

namespace {

// Each test starts from a simulated Windows 7 SP1 system, or the one a subclass passes, with qzip
// installed and the engine's logs archive already open in the log folder.
class EventLogTest : public SimTest {
protected:
    explicit EventLogTest(Recorded system = Recorded::Win7SP1) : SimTest(system) {}

    // Writing the empty "keep" file creates the log folder, so the archive can be opened inside
    // it; a failed open stops the test here.
    void SetUp() override {
        installQzip(sim);
        sim.writeFile(logDir + "\\keep", "");
        ASSERT_TRUE(engine.logsArchive.open(logDir + "\\logs.zip"));
    }

    // The task element goes to the engine together with the log folder, and the caller owns the
    // result element.
    std::unique_ptr<TiXmlElement> process(const std::string& xml) {
        TiXmlDocument doc;
        doc.Parse(xml.c_str());
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, doc.RootElement(), logDir.c_str()));
    }

    // Settling first lets the archive finish any pending writes, so the zip read from the host
    // holds every entry saved so far.
    ZipRead archive() {
        engine.logsArchive.settle();
        return readZip(sim.hostPath(logDir + "\\logs.zip"));
    }

    const std::string logDir = "C:\\Zep Logs";
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

// Each parameter pairs a recorded system with the extension its backup file is expected to have.
class EventLogSystemsTest : public EventLogTest,
                            public ::testing::WithParamInterface<std::pair<Recorded, const char*>> {
protected:
    EventLogSystemsTest() : EventLogTest(GetParam().first) {}
};

// The engine calls filesChanged with the counter as its context, so the count shows how many times
// the files were reported as changed.
TEST_P(EventLogSystemsTest, BackupIsArchivedUnderTheSystemsExtensionAndDeleted) {
    int changes = 0;
    engine.filesChangedContext = &changes;
    engine.filesChanged = [](void* context) { ++*static_cast<int*>(context); };

    // The "other" attribute is there to show that the result drops attributes the task does not
    // use.
    auto r = process(R"(<EventLog source="Application" other="x"/>)");
    const std::string name = std::string("zep-EventLog-Application") + GetParam().second;
    const std::string path = sim.system.tempPath + name;
    EXPECT_STREQ(r->Value(), "EventLog");
    // Only "source", then "path", in that order: the three checks from here on rule out any
    // further attribute.
    const TiXmlAttribute* first = r->FirstAttribute();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "source");
    EXPECT_STREQ(first->Value(), "Application");
    ASSERT_NE(first->Next(), nullptr);
    EXPECT_STREQ(first->Next()->Name(), "path");
    EXPECT_EQ(first->Next()->ValueStr(), path);
    EXPECT_EQ(first->Next()->Next(), nullptr);

    // After archiving, the backup is gone from the temporary folder, yet its bytes are in the zip
    // and equal the simulated log, which is stored under the upper-case source name.
    EXPECT_FALSE(sim.exists(path));
    EXPECT_EQ(engine.archivedFiles, std::vector<std::string>{path});
    EXPECT_EQ(changes, 1);
    const ZipRead zip = archive();
    ASSERT_NE(zip.find(entryNameOf(path)), nullptr);
    EXPECT_EQ(zip.find(entryNameOf(path))->data, sim.eventLogs["APPLICATION"]);
}

INSTANTIATE_TEST_SUITE_P(Systems, EventLogSystemsTest,
                         ::testing::Values(std::make_pair(Recorded::XPSP3, ".evt"),
                                           std::make_pair(Recorded::Server2003, ".evt"),
                                           std::make_pair(Recorded::Vista, ".evtx"),
                                           std::make_pair(Recorded::Win7SP1, ".evtx")));

// With both ways of reading the version failing, the name falls back to the ".evt" extension that
// XP and Server 2003 use.
TEST_F(EventLogTest, UnreadableVersionGivesTheOlderFormat) {
    sim.core.fail("GetVersionExA(ex)", err::kInvalidParameter);
    sim.core.fail("GetVersionExA", err::kInvalidParameter);
    auto r = process(R"(<EventLog source="System"/>)");
    EXPECT_EQ(attributeOf(r.get(), "path"), sim.system.tempPath + "zep-EventLog-System.evt");
}

TEST_F(EventLogTest, FailuresKeepTheTaskAndRemoveTheBackup) {
    const std::string path = sim.system.tempPath + "zep-EventLog-Application.evtx";
    enum Fault { None, CannotOpen, BackupRefused, ArchiveBroken };
    struct Case {
        Fault fault;
        const char* task;
        const char* error;
    } cases[] = {
        {None, "<EventLog other=\"x\"/>", "Source attribute missing."},
        {CannotOpen, "<EventLog source=\"Application\"/>", "Failed to get copy of event log."},
        {BackupRefused, "<EventLog source=\"Application\"/>", "Failed to get copy of event log."},
        {ArchiveBroken, "<EventLog source=\"Application\"/>",
         "Failed to save file to archive. (error 3: The system cannot find the path specified.)"},
    };
    // Every case ends with no "path" attribute, no backup file and nothing archived, even a
    // failure that comes after the backup was written.
    for (const Case& c : cases) {
        switch (c.fault) {
            case None: break;
            case CannotOpen: sim.core.fail("OpenEventLogA", err::kAccessDenied); break;
            case BackupRefused: sim.core.fail("BackupEventLogA", err::kDiskFull); break;
            // Opening in a missing folder still succeeds; the failure shows only when the backup
            // is saved, as error 3. This case comes last, so the broken archive affects no other
            // case.
            case ArchiveBroken: ASSERT_TRUE(engine.logsArchive.open("C:\\No Such Folder\\logs.zip")); break;
        }
        auto r = process(c.task);
        // Clearing the failures right after the task keeps one case's fault from reaching the
        // next.
        sim.core.clearFailures();
        EXPECT_STREQ(r->Value(), "EventLog") << c.fault;
        // Attributes of the task that are not part of the result are kept, failure or not;
        // "(none)" stands for an absent attribute.
        EXPECT_EQ(attributeOf(r.get(), "other"), std::string(c.task).find("other") != std::string::npos ? "x" : "(none)");
        EXPECT_EQ(attributeOf(r.get(), "Error"), c.error) << c.fault;
        EXPECT_EQ(attributeOf(r.get(), "path"), "(none)") << c.fault;
        EXPECT_FALSE(sim.exists(path)) << c.fault;
        EXPECT_TRUE(engine.archivedFiles.empty()) << c.fault;
    }
}

// An interrupted run left its backup behind: this run removes it first and saves its own log.
TEST_F(EventLogTest, ABackupLeftByAnEarlierRunDoesNotStopThisOne) {
    const std::string path = sim.system.tempPath + "zep-EventLog-Application.evtx";
    sim.writeFile(path, "left over");
    auto r = process(R"(<EventLog source="Application"/>)");
    EXPECT_EQ(attributeOf(r.get(), "Error"), "(none)");
    EXPECT_EQ(attributeOf(r.get(), "path"), path);
    EXPECT_FALSE(sim.exists(path));
    const ZipRead zip = archive();
    ASSERT_NE(zip.find(entryNameOf(path)), nullptr);
    EXPECT_EQ(zip.find(entryNameOf(path))->data, sim.eventLogs["APPLICATION"]);
}

// Each backup is a file of its own: the second goes under an entry of its own, which its
// result names.
TEST_F(EventLogTest, SameSourceTwiceSucceedsTwice) {
    // Both runs write the same temporary path, because each backup is archived and deleted before
    // the next one is made.
    auto first = process(R"(<EventLog source="System"/>)");
    auto second = process(R"(<EventLog source="System"/>)");
    const std::string path = sim.system.tempPath + "zep-EventLog-System.evtx";
    EXPECT_EQ(attributeOf(first.get(), "path"), path);
    EXPECT_EQ(attributeOf(second.get(), "path"), path);
    // Only the second result gets an ArchiveEntry attribute, since its entry name differs from the
    // file name by a "(2)" suffix.
    EXPECT_EQ(attributeOf(first.get(), "ArchiveEntry"), "(none)");
    EXPECT_EQ(attributeOf(second.get(), "ArchiveEntry").substr(attributeOf(second.get(), "ArchiveEntry").rfind('/') + 1),
              "zep-EventLog-System(2).evtx");
    EXPECT_EQ(engine.archivedFiles, (std::vector<std::string>{path, path}));
    EXPECT_EQ(archive().entries.size(), 2u);
}

// The source names the backup file as well; a source that holds a path stays one file in the
// temporary folder.
TEST_F(EventLogTest, SourceCannotLeadTheBackupOutOfTheTemporaryFolder) {
    sim.writeFile("C:\\Windows\\victim.evtx", "keep");
    // Each backslash of the source becomes an underscore in the file name, so the backup stays one
    // file in the temporary folder and the file outside it is left as it was.
    auto r = process(R"(<EventLog source="..\..\..\..\..\Windows\victim"/>)");
    EXPECT_EQ(attributeOf(r.get(), "source"), "..\\..\\..\\..\\..\\Windows\\victim");
    EXPECT_EQ(attributeOf(r.get(), "path"), sim.system.tempPath + "zep-EventLog-.._.._.._.._.._Windows_victim.evtx");
    EXPECT_EQ(sim.readFile("C:\\Windows\\victim.evtx"), "keep");
}

}  // namespace
