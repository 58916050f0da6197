/*
 * Tests how the engine archives selected samples with the simulated archiver and scanner driver.
 * The fixture sets the log file and the logs archive name and builds a main log with a "scan"
 * section before each test, which archiveSelectedSamples relies on. The engine switches scanning
 * off around the archiving, writes the samples archive beside the logs archive, and records each
 * sample under the scan section's list element. It then saves the main log, and savedSamplesList
 * reads that list back from disk to check it.
 */
#include <tinyxml.h>

#include "qzip/simulated_install.h"
#include "support/scanner_driver_sim.h"
#include "support/sim_test.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

const char kLogsArchive[] = "C:\\Out\\PC042_20121003_141502_zeplog.zip";
// The samples archive sits beside the logs archive, and its name differs only in "zepsamples" for
// "zeplog".
const char kSamplesArchive[] = "C:\\Out\\PC042_20121003_141502_zepsamples.zip";
const char kLog[] = "C:\\Out\\zeplog.xml";

}  // namespace

// An engine after a run with the "scan" section: main log on disk, logs archive named.
class SamplesTest : public SimTest {
protected:
    SamplesTest() {
        installQzip(sim);
        sim.writeFile("C:\\Samples\\bad.exe", "MZ bad");
        sim.writeFile("C:\\Samples\\odd.dll", "MZ odd");
        engine.logFile = kLog;
        engine.logsArchiveFile = kLogsArchive;
        sim.writeFile(kLog, "");  // makes the log folder
        // The "scan" argument gives the log the scan section that the samples list is recorded
        // under.
        engine.createDefaultLogFile("sysinfo", "", "scan", "");
    }

    // The samples element of the saved main log, or null.
    const TiXmlElement* savedSamplesList() {
        // The document is kept as a member so the returned element stays valid until the next
        // call.
        saved = std::make_unique<TiXmlDocument>();
        // The fixture's empty log does not load, so a null result means the engine never saved the
        // log.
        if (!saved->LoadFile(sim.hostPath(kLog).c_str())) return nullptr;
        for (const TiXmlElement* s = saved->RootElement()->FirstChildElement("Section"); s;
             s = s->NextSiblingElement("Section"))
            if (attributeOf(s, "option") == "scan") return s->FirstChildElement("ListOfSamplesRequestedToBeArchived");
        return nullptr;
    }

    bool samplesArchiveHolds(const std::string& fileName) {
        const std::string bytes = sim.readFile(kSamplesArchive);
        // The content must start with the ZIP signature "PK" and contain the name somewhere. This
        // is a coarse check that does not unpack the archive.
        return bytes.rfind("PK", 0) == 0 && bytes.find(fileName) != std::string::npos;
    }

    SimScannerDriver driver;
    Cdiagcore engine{"C:\\Zep\\zepconfig.xml"};
    std::unique_ptr<TiXmlDocument> saved;
};

TEST_F(SamplesTest, SelectedSamplesAreArchivedWithScanningOffAndRecorded) {
    driver.installNT(sim);
    // The list mixes a sample that is not selected, a file that does not exist, and a second entry
    // for bad.exe.
    engine.sampleList = {{"C:\\Samples\\bad.exe", true},
                         {"C:\\Samples\\skipped.exe", false},
                         {"C:\\Samples\\missing.exe", true},
                         {"C:\\Samples\\odd.dll", true},
                         {"C:\\Samples\\bad.exe", true}};
    engine.archiveSelectedSamples();

    // The three requests come in the order query, disable, enable, and scanning is back on
    // afterwards.
    EXPECT_EQ(driver.codes, (std::vector<uint32_t>{0x87A32414, 0x87A32408, 0x87A32410}));
    EXPECT_TRUE(driver.scanning);
    EXPECT_STREQ(engine.getSampArchiveLocation(), kSamplesArchive);
    EXPECT_TRUE(samplesArchiveHolds("bad.exe"));
    EXPECT_TRUE(samplesArchiveHolds("odd.dll"));

    const TiXmlElement* list = savedSamplesList();
    ASSERT_NE(list, nullptr);
    struct Expected {
        const char* name;
        const char* status;
        const char* error;
    } expected[] = {
        {"\\\\?\\C:\\Samples\\bad.exe", "Archive successful", "(none)"},
        {"\\\\?\\C:\\Samples\\missing.exe", "(none)", "Failed to archive"},
        {"\\\\?\\C:\\Samples\\odd.dll", "Archive successful", "(none)"},
        {"\\\\?\\C:\\Samples\\bad.exe", "Archive successful", "(none)"},  // already in the archive
    };
    const TiXmlElement* child = list->FirstChildElement();
    for (const Expected& e : expected) {
        ASSERT_NE(child, nullptr) << e.name;
        EXPECT_STREQ(child->Value(), "File");
        EXPECT_EQ(attributeOf(child, "Name"), e.name);
        EXPECT_EQ(attributeOf(child, "Status"), e.status) << e.name;
        EXPECT_EQ(attributeOf(child, "Error"), e.error) << e.name;
        child = child->NextSiblingElement();
    }
    // There is no element beyond the four expected.
    EXPECT_EQ(child, nullptr);
    // Forty characters is the length of a hex SHA-1 digest.
    EXPECT_EQ(attributeOf(list->FirstChildElement(), "SHA1").size(), 40u);
}

TEST_F(SamplesTest, FailingToSwitchOffArchivesNothingAndLeavesTheLogUnsaved) {
    driver.installNT(sim);
    // The driver refuses the disable request with access denied.
    driver.failingCodes[0x87A32408] = err::kAccessDenied;
    engine.sampleList = {{"C:\\Samples\\bad.exe", true}};
    engine.archiveSelectedSamples();

    // After the failed disable, no enable is sent.
    EXPECT_EQ(driver.codes, (std::vector<uint32_t>{0x87A32414, 0x87A32408}));
    EXPECT_FALSE(sim.exists(kSamplesArchive));
    EXPECT_STREQ(engine.getSampArchiveLocation(), "");
    const TiXmlElement* onDisk = savedSamplesList();
    // A null result here means the log file was not rewritten.
    EXPECT_EQ(onDisk, nullptr);

    // The element is in the main log document all the same, for a later save.
    engine.logDoc.SaveFile(sim.hostPath(kLog).c_str());
    const TiXmlElement* list = savedSamplesList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(attributeOf(list, "Error"), "Failed to disable Vigilon. Cant archive requested samples");
    EXPECT_EQ(list->FirstChild(), nullptr);
}

// Scanning is switched off only if it was on, and it is always switched on at the end. With no
// driver, no request is sent, yet the sample is still archived.
TEST_F(SamplesTest, ScanningIsOnAfterwardsWhateverItWasBefore) {
    struct Case {
        const char* name;
        bool installed;
        bool scanningBefore;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"on before", true, true, {0x87A32414, 0x87A32408, 0x87A32410}},
        {"off before: not switched off, switched on", true, false, {0x87A32414, 0x87A32410}},
        {"no driver: nothing switched", false, true, {}},
    };
    for (const Case& c : cases) {
        SimScannerDriver d;
        // The previous case's driver is removed, so the case without a driver really has none.
        sim.devices.clear();
        if (c.installed) d.installNT(sim);
        d.scanning = c.scanningBefore;
        Cdiagcore e("C:\\Zep\\zepconfig.xml");
        e.logFile = kLog;
        e.logsArchiveFile = kLogsArchive;
        e.createDefaultLogFile("", "", "scan", "");
        e.sampleList = {{"C:\\Samples\\odd.dll", true}};
        e.archiveSelectedSamples();
        EXPECT_EQ(d.codes, c.codes) << c.name;
        if (c.installed) {
            EXPECT_TRUE(d.scanning) << c.name;
        }
        const TiXmlElement* list = savedSamplesList();
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(attributeOf(list->FirstChildElement("File"), "Status"), "Archive successful") << c.name;
    }
}

// An empty selection still switches the driver and records a list with no children and no
// attributes. No archive is made and the location stays empty.
TEST_F(SamplesTest, EmptyListStillSwitchesAndRecordsAnEmptyElementWithoutAnArchive) {
    driver.installNT(sim);
    engine.archiveSelectedSamples();
    EXPECT_EQ(driver.codes, (std::vector<uint32_t>{0x87A32414, 0x87A32408, 0x87A32410}));
    const TiXmlElement* list = savedSamplesList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->FirstChild(), nullptr);
    EXPECT_EQ(list->FirstAttribute(), nullptr);
    EXPECT_FALSE(sim.exists(kSamplesArchive));
    EXPECT_STREQ(engine.getSampArchiveLocation(), "");
}

// A log without a scan section gets no list. The log is still written over the stale content.
TEST_F(SamplesTest, WithoutAScanSectionTheElementIsDroppedButTheLogSaved) {
    Cdiagcore e("C:\\Zep\\zepconfig.xml");
    e.logFile = "C:\\Out\\other.xml";
    e.createDefaultLogFile("sysinfo", "", "", "");
    sim.writeFile(e.logFile, "stale");
    e.sampleList = {{"C:\\Samples\\odd.dll", true}};
    e.logsArchiveFile = kLogsArchive;
    e.archiveSelectedSamples();
    const std::string log = sim.readFile(e.logFile);
    EXPECT_NE(log.find("<Section option=\"sysinfo\""), std::string::npos) << log;
    EXPECT_EQ(log.find("ListOfSamples"), std::string::npos) << log;
}

// Without a logs archive name there is nowhere to put the samples archive, so the sample is
// recorded as failed to archive.
TEST_F(SamplesTest, NoLogsArchiveNameMeansNoSamplesArchive) {
    engine.logsArchiveFile.clear();
    engine.sampleList = {{"C:\\Samples\\odd.dll", true}};
    engine.archiveSelectedSamples();
    const TiXmlElement* list = savedSamplesList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(attributeOf(list->FirstChildElement("File"), "Error"), "Failed to archive");
    EXPECT_STREQ(engine.getSampArchiveLocation(), "");
}
