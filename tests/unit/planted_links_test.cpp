// A run into a log folder that someone without the run's rights prepared: a link (to a file
// elsewhere, or to a place where no file is yet) or a second name of a file elsewhere stands at
// the name of each file the run writes. The run writes its own new files; what the links lead
// to stays as it was, and no file comes to be where one led.
#include <algorithm>
#include <filesystem>
#include <map>

#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;
using zep::sim::SimPlatform;

namespace {

const char* const kConfig = "C:\\cfg\\zepconfig.xml";
const char* const kLogFolder = "C:\\prepared";
const char* const kVictims = "C:\\Windows\\system32\\config\\";
const char* const kTemp = "C:\\Users\\support\\AppData\\Local\\Temp\\";
const char* const kBigFile = "C:\\data\\big.log";

// Every file a run of kSections writes, outside the temporary folder in the log folder.
const char* const kRunFiles[] = {
    "zeplog.xml",                        // the main log
    "zeplog.xml.new",                    // the file the main log is saved into
    "section.xml",                       // a section log
    "ZEP-Sysinfo-Tasklist.csv",          // a command's output
    "ZEP-Sysinfo-GroupPolicy.html",      // a file a command writes itself
    "REG-HKCU-Software-Test.xml",        // a registry dump
    "big.log(trunc)",                    // the cut copy of a file
    "zep.lock",                          // the lock of the log folder
    "PC042_20121003_141502_zeplog.zip",  // the archive
};
const char* const kBackupName = "zep-EventLog-Application.evtx";  // in the temporary folder

const std::string kSections =
    "<Section option='sysinfo' sectionlog='section.xml'>"
    "<tasklist/><GroupPolicyHTML/><CollectReg reg='HKEY_CURRENT_USER\\Software\\Test'/>"
    "<CollectFiles path='C:\\data\\big.log' maxsize='1'/><EventLog source='Application'/>"
    "</Section>";

enum class Planted { LinkToFile, LinkToNothing, SecondName };

}  // namespace

class PlantedLinksTest : public SimTest {
protected:
    PlantedLinksTest() {
        installQzip(sim);
        sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig version=\"3\">" + kSections + "</DiagConfig>");
        sim.setString(RegView::Own, "HKCU\\Software\\Test", "Value", "data");
        sim.writeFile(kBigFile, std::string(3 << 20, 'b'));
        for (const char* program : {"tasklist", "gpresult"}) sim.writeFile(sim.system.systemDirectory + "\\" + program + ".exe", "MZ");
        sim.programs["tasklist"] = [](SimPlatform::ChildContext& c) { c.write("\"Image Name\",\"PID\"\r\n"); };
        // gpresult /f /h "<path>": writes its file itself, following a link at the name as any
        // program does.
        sim.programs["gpresult"] = [](SimPlatform::ChildContext& c) {
            const size_t open = c.commandLine.find('"');
            c.sim->writeFile(c.commandLine.substr(open + 1, c.commandLine.size() - open - 2), "<html>policy</html>");
        };
    }

    // A victim of its own for every name, and the link or second name that leads to it.
    void plant(Planted how) {
        std::vector<std::pair<std::string, std::string>> names;
        for (const char* name : kRunFiles) names.emplace_back(std::string(kLogFolder) + "\\" + name, name);
        names.emplace_back(std::string(kTemp) + kBackupName, kBackupName);
        for (const auto& [path, name] : names) {
            const std::string victim = kVictims + name;
            if (how == Planted::LinkToNothing) {
                absent_.push_back(victim);
                sim.addFileLink(path, victim);
                continue;
            }
            sim.writeFile(victim, "the system's own " + name);
            victims_[victim] = "the system's own " + name;
            if (how == Planted::LinkToFile)
                sim.addFileLink(path, victim);
            else
                sim.addHardLink(path, victim);
        }
    }

    void expectVictimsUntouched() {
        for (const auto& [victim, content] : victims_) EXPECT_EQ(sim.readFile(victim), content) << victim;
        for (const std::string& victim : absent_) EXPECT_FALSE(sim.exists(victim)) << victim;
    }

    std::map<std::string, std::string> victims_;
    std::vector<std::string> absent_;
};

TEST_F(PlantedLinksTest, EveryFileOfTheRunIsItsOwnAndWhatTheLinksLeadToStaysAsItWas) {
    for (Planted how : {Planted::LinkToFile, Planted::LinkToNothing, Planted::SecondName}) {
        SCOPED_TRACE(static_cast<int>(how));
        plant(how);
        {
            Cdiagcore engine(kConfig);
            char buffer[512];
            ASSERT_TRUE(engine.collectInfo(kFlagSysinfo, kLogFolder, buffer)) << buffer;
            ASSERT_TRUE(engine.archiveZepConfigAndLog());
            expectVictimsUntouched();

            // The run's own files: the archive (under the name that was free) holds them.
            const ZipRead zip = readZip(sim.hostPath(engine.logsArchiveFile));
            ASSERT_TRUE(zip.ok()) << engine.logsArchiveFile;
            std::vector<std::string> entries;
            for (const ZipEntryRead& entry : zip.entries) entries.push_back(entry.name.substr(entry.name.rfind('/') + 1));
            for (const char* name : {"zeplog.xml", "ZEP-Sysinfo-Tasklist.csv", "ZEP-Sysinfo-GroupPolicy.html", "zepconfig.xml"})
                EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;
            // A name the configuration gives is used only when no file had it before the run.
            const bool sectionLogFree = how == Planted::LinkToNothing;
            EXPECT_EQ(std::count(entries.begin(), entries.end(), "section.xml"), sectionLogFree ? 1 : 0);
            // A registry dump and a cut copy never take a name that was taken before the run.
            const auto taken = [&](const std::string& start) {
                return std::count_if(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return e.rfind(start, 0) == 0; });
            };
            EXPECT_EQ(taken("REG-HKCU-Software-Test"), 1);
            EXPECT_EQ(taken("big"), 1);
            const std::string log = sim.readFile(engine.logFile);
            EXPECT_EQ(log.find(" Error="), std::string::npos) << log;
            EXPECT_EQ(log.find("LogError=") == std::string::npos, sectionLogFree) << log;
        }
        expectVictimsUntouched();
        std::filesystem::remove_all(sim.hostPath(std::string(kLogFolder) + "\\"));
        std::filesystem::remove_all(sim.hostPath(kVictims));
        std::filesystem::remove(sim.hostPath(std::string(kTemp) + kBackupName));
        victims_.clear();
        absent_.clear();
    }
}

// A link to a folder at the name of the result log: the run writes nothing through it and says
// why it cannot run.
TEST_F(PlantedLinksTest, ALinkToAFolderAtTheResultLogsNameFailsTheRunWithTheReason) {
    sim.writeFile(std::string(kVictims) + "SAM", "the system's own");
    sim.writeFile(std::string(kLogFolder) + "\\keep", "");
    sim.addLink(std::string(kLogFolder) + "\\zeplog.xml", kVictims);
    Cdiagcore engine(kConfig);
    char buffer[512];
    EXPECT_FALSE(engine.collectInfo(kFlagSysinfo, kLogFolder, buffer));
    EXPECT_EQ(std::string(buffer), std::string("The result log ") + kLogFolder +
                                       "\\zeplog.xml cannot be written (error 5: Access is denied.): a folder, or a "
                                       "link to one, stands at its name.\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sim.hostPath(kVictims)), {}), 1);
    EXPECT_EQ(sim.readFile(std::string(kVictims) + "SAM"), "the system's own");
}
