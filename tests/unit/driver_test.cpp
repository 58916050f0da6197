/*
 * Runs the collection engine (Cdiagcore) against a simulated Windows platform and checks what each
 * run leaves behind. Each test writes a configuration into the simulation and runs collectInfo
 * with section flags and an optional log directory. It then inspects the main log, the extra logs
 * stored in the zip archive, the engine's archivedFiles and tempFiles lists, its progress and the
 * message buffer. Failures are injected by API function name, and path where one is given, through
 * sim.core; each case clears them first because the simulation outlives the loop. The
 * progressChanged and filesChanged callbacks take a context pointer, which lets tests watch a run
 * or request a stop partway through.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"

using namespace zep;

namespace {

// The configuration path that configure writes to and that every engine is built with.
const char* const kConfig = "C:\\cfg\\zepconfig.xml";
// The simulated temporary folder. A default run puts its main log here, as zeplog.xml beside the
// report page and the manifest.
const char* const kTemp = "C:\\Users\\support\\AppData\\Local\\Temp\\";
// The work folder inside the temporary folder. It holds the extra logs, command outputs and
// archive of a run without a log directory.
const char* const kWorkDir = "C:\\Users\\support\\AppData\\Local\\Temp\\zep\\";
// The archive name expected from the simulation's default computer name PC042 and its default UTC
// time. ArchiveIsNamedAfterComputerAndUtcTime traces how the name is built.
const char* const kArchiveName = "PC042_20121003_141502_zeplog.zip";

// The results under the "Section" named section of an XML text, by their "id" (tasks) or
// "Name" (products), e.g. "1 2 6"; "-" when the text has no such section.
std::string resultsIn(const std::string& xml, const char* section) {
    // A text that fails to parse leaves RootElement null, and the loop guard then turns it into
    // "-".
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    TiXmlElement* root = doc.RootElement();
    for (TiXmlElement* s = root ? root->FirstChildElement("Section") : nullptr; s; s = s->NextSiblingElement("Section")) {
        // Only the first section with a matching option is read, because the function returns
        // inside the loop. A section that exists but holds no results gives "", which tests tell
        // apart from "-".
        if (std::strcmp(s->Attribute("option"), section) != 0) continue;
        std::string ids;
        for (TiXmlElement* r = s->FirstChildElement(); r; r = r->NextSiblingElement()) {
            // Product results are named by their Name attribute and all others by id. A result
            // without one appears as "?", as the id-less tasklist does in "1 ?".
            const char* id = r->Attribute(std::strcmp(r->Value(), "Product") == 0 ? "Name" : "id");
            // Names are joined with single spaces, so three results give "3 4 5".
            ids += (ids.empty() ? "" : " ") + std::string(id ? id : "?");
        }
        return ids;
    }
    return "-";
}

// "id: LogError" of every result under any "Section" of an XML text that carries "LogError".
std::vector<std::string> logErrorsIn(const std::string& xml) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    std::vector<std::string> found;
    TiXmlElement* root = doc.RootElement();
    // Unlike resultsIn, this walks every section, so errors from several sections come back in
    // document order.
    for (TiXmlElement* s = root ? root->FirstChildElement("Section") : nullptr; s; s = s->NextSiblingElement("Section"))
        for (TiXmlElement* r = s->FirstChildElement(); r; r = r->NextSiblingElement())
            if (const char* error = r->Attribute("LogError"))
                found.push_back(std::string(r->Attribute("id")) + ": " + error);
    // An empty vector means no result in any section carried LogError.
    return found;
}

}  // namespace

// Fixture with one engine per test, built from kConfig, plus helpers that run it and read its logs
// and archive.
class DriverTest : public SimTest {
protected:
    // Registers the qzip archive support with the simulation. ArchiveFailures shows that archive
    // creation fails once sim.libraries is cleared.
    DriverTest() { installQzip(sim); }

    // Wraps the given Section elements in a DiagConfig root of version 3. Tests call this before
    // collectInfo, because the run reads the file itself.
    void configure(const std::string& sections) {
        sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig version=\"3\">" + sections + "</DiagConfig>");
    }

    // Pairs collectInfo's return value with the message text it left in the buffer.
    struct Outcome {
        bool ok;
        std::string message;
    };
    Outcome run(uint32_t flags, const char* logDirectory = nullptr) {
        // 512 bytes gives room for a 511-character message plus its terminator.
        char buffer[512];
        // The '?' fill makes any byte the engine leaves unwritten visible in the message.
        std::memset(buffer, '?', sizeof buffer);
        const bool ok = engine.collectInfo(flags, logDirectory, buffer);
        // strnlen caps the read at the buffer's size, so a missing terminator cannot read past it.
        // A terminator at offset 0 gives "".
        return {ok, std::string(buffer, strnlen(buffer, sizeof buffer))};
    }

    // Reads the main log's current content from the simulation, wherever the run placed it.
    std::string mainLog() { return sim.readFile(engine.logFile); }

    // The content of the entry of run's logs archive whose name ends in "/" + fileName, or
    // "missing".
    std::string archived(const std::string& fileName) { return archivedBy(engine, fileName); }
    // Takes a run so tests that build their own engines can inspect that engine's archive.
    std::string archivedBy(const Cdiagcore& run, const std::string& fileName) {
        // "missing" stands both for an archive that was never created and for a name that is not
        // in it.
        if (!sim.exists(run.logsArchiveFile)) return "missing";
        const ZipRead zip = readZip(sim.hostPath(run.logsArchiveFile));
        // Reports the first problem readZip found, but carries on searching whatever entries it
        // could read.
        EXPECT_TRUE(zip.ok()) << (zip.problems.empty() ? "" : zip.problems[0]);
        // Matching on "/" + name needs a folder part, so "ZEP-Sysinfo-Tasklist.csv" does not match
        // the entry ending "Tasklist(2).csv". The first matching entry wins.
        const std::string suffix = "/" + fileName;
        for (const ZipEntryRead& entry : zip.entries)
            if (entry.name.size() > suffix.size() &&
                entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return entry.data;
        return "missing";
    }

    // Tests read this engine's public fields directly: logFile, logsArchiveFile, archivedFiles,
    // tempFiles and progress.
    Cdiagcore engine{kConfig};
};

// Checks that a task with log opens an extra log, and that later tasks go into it up to and
// including the next one carrying endlog. Traced: task 1's endlog does nothing because no log is
// open, and 1 and 2 go to the main log. Task 3 opens %COMPUTERNAME%_tasks.xml, expanded to
// PC042_tasks.xml. Task 4 names second.xml but joins the open log, and that file is never made.
// Task 5 closes the log after itself, the XML comment counts as nothing, and 6 and 7 go back to
// the main log.
TEST_F(DriverTest, TaskLogOpensAtLogAndClosesAfterEndlog) {
    configure(
        "<Section option='sysinfo'>"
        "<T id='1' endlog=''/><T id='2'/><T id='3' log='%COMPUTERNAME%_tasks.xml'/>"
        "<T id='4' log='second.xml'/><T id='5' endlog='yes'/><!-- not a task --><T id='6'/><T id='7'/>"
        "</Section>");
    const Outcome outcome = run(kFlagSysinfo);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // A successful run leaves an empty message, with the terminator at the buffer's start.
    EXPECT_EQ(outcome.message, "");

    EXPECT_EQ(resultsIn(mainLog(), "sysinfo"), "1 2 6 7");
    // The archive entry has the expanded name.
    EXPECT_EQ(resultsIn(archived("PC042_tasks.xml"), "sysinfo"), "3 4 5");
    EXPECT_EQ(archived("second.xml"), "missing");
    // After archiving, the extra log is removed from the work folder.
    EXPECT_FALSE(sim.exists(std::string(kWorkDir) + "PC042_tasks.xml"));
    // The order is the configuration, the main log, the extra log, the report page and the
    // manifest.
    EXPECT_EQ(engine.archivedFiles,
              (std::vector<std::string>{kConfig, std::string(kTemp) + "zeplog.xml",
                                        std::string(kWorkDir) + "PC042_tasks.xml", std::string(kTemp) + "zepreport.html",
                                        std::string(kTemp) + "zepmanifest.json"}));
}

// Checks that a section log receives every task of its section, while a task log opened inside it
// receives its own tasks too. The main log keeps an empty malware section. %NOSUCHVAR% has no
// value, so it stays literally in the file name.
TEST_F(DriverTest, SectionLogAndTaskLogBothReceiveTheTaskAndTheMainLogNothing) {
    configure(
        "<Section option='sysinfo'><T id='s1'/></Section>"
        "<Section option='malware' sectionlog='%NOSUCHVAR%_mal.xml'>"
        "<T id='1'/><T id='2' log='group.xml'/><T id='3' endlog=''/><T id='4'/></Section>");
    ASSERT_TRUE(run(kFlagSysinfo | kFlagMalware).ok);

    EXPECT_EQ(resultsIn(mainLog(), "sysinfo"), "s1");
    EXPECT_EQ(resultsIn(mainLog(), "malware"), "");
    EXPECT_EQ(resultsIn(archived("%NOSUCHVAR%_mal.xml"), "malware"), "1 2 3 4");
    // group.xml runs from task 2 to task 3, which carries endlog.
    EXPECT_EQ(resultsIn(archived("group.xml"), "malware"), "2 3");
    // "-" because group.xml holds no sysinfo section at all, unlike the empty malware section of
    // the main log.
    EXPECT_EQ(resultsIn(archived("group.xml"), "sysinfo"), "-");
    // Both extra logs are listed as temporary files in the order they were opened, and every one
    // is gone after the run.
    EXPECT_EQ(engine.tempFiles, (std::vector<std::string>{std::string(kWorkDir) + "%NOSUCHVAR%_mal.xml",
                                                          std::string(kWorkDir) + "group.xml"}));
    for (const std::string& file : engine.tempFiles) EXPECT_FALSE(sim.exists(file)) << file;
}

// Checks that a Product with productlog writes its tasks into that log under a Product element,
// keeping their order. A Product without productlog goes to the section log when the section has
// one, and to the main log when it does not. An element the engine does not recognise is recorded
// in the main log with an Error attribute either way.
TEST_F(DriverTest, ProductsGoToTheirLogsAndUnrecognisedEntriesToTheMainLog) {
    struct Case {
        const char* sectionAttributes;
        const char* mainLog;
        const char* sectionLog;  // null: no section log
    } cases[] = {
        {"", "Plain o", nullptr},
        {"sectionlog='corvan.xml'", "o", "Logged Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectionAttributes);
        // Each case needs its own engine and configuration, so the file is rewritten before that
        // engine runs.
        Cdiagcore fresh(kConfig);
        configure(std::string("<Section option='corvan' ") + c.sectionAttributes + ">" +
                  "<Product name='Logged' productlog='product.xml'><T id='a'/><!-- x --><T id='b'/></Product>"
                  "<Product name='Plain'><T id='c'/></Product><Other id='o'/></Section>");
        char buffer[512];
        ASSERT_TRUE(fresh.collectInfo(kFlagCorvan, nullptr, buffer));

        const std::string main = sim.readFile(fresh.logFile);
        EXPECT_EQ(resultsIn(main, "corvan"), c.mainLog);
        EXPECT_NE(main.find("<Other id=\"o\" Error=\"Unrecognised XML node.\" />"), std::string::npos);

        const std::string product = archivedBy(fresh, "product.xml");
        EXPECT_EQ(resultsIn(product, "corvan"), "Logged");
        EXPECT_NE(product.find("<Product Name=\"Logged\">"), std::string::npos);
        EXPECT_LT(product.find("id=\"a\""), product.find("id=\"b\""));
        if (c.sectionLog) {
            EXPECT_EQ(resultsIn(archivedBy(fresh, "corvan.xml"), "corvan"), c.sectionLog);
        }
        // Three tasks are counted: a, b and c. Neither the comment nor the unrecognised element
        // adds to the count.
        EXPECT_EQ(fresh.progress.tasksDone, 3);
    }
}

// Checks that progress reports each section's status text before its first task, then once per
// finished task. Expected trace: sysinfo reports 0, 1 and 2; the product section reports 2, then 3
// and 4 for P's two tasks; malware reports 4 and 5. Sysinfo comes first even though it is
// configured last, and the scan section reports nothing. The unrecognised Bad element does not add
// a task.
TEST_F(DriverTest, ProgressFollowsSectionsAndEntries) {
    configure(
        "<Section option='malware'><T id='m'/></Section>"
        "<Section option='corvan'><Product name='P'><T/><T/></Product><Bad/></Section>"
        "<Section option='scan'><T/></Section>"
        "<Section option='sysinfo'><T id='1'/><T id='2'/></Section>");
    struct Capture {
        Cdiagcore* engine;
        std::vector<std::pair<std::string, int>> seen;
        int filesChanged = 0;
        size_t archivedWhenCalled = 0;
    } capture{&engine, {}};
    // Captureless lambdas stand in for the callbacks, so the state they update reaches them
    // through the context pointer.
    engine.progressContext = &capture;
    engine.progressChanged = [](void* context) {
        auto& c = *static_cast<Capture*>(context);
        c.seen.emplace_back(c.engine->progress.statusText, c.engine->progress.tasksDone);
    };
    engine.filesChangedContext = &capture;
    engine.filesChanged = [](void* context) {
        auto& c = *static_cast<Capture*>(context);
        ++c.filesChanged;
        // Records the size of the archived list at the latest call, to show when the second
        // notification comes.
        c.archivedWhenCalled = c.engine->archivedFiles.size();
    };

    ASSERT_TRUE(run(kFlagSysinfo | kFlagCorvan | kFlagScan | kFlagMalware).ok);
    const std::string sys = "Collecting system information ...";
    const std::string corvan = "Collecting logs from Corvan products ...";
    const std::string malware = "Collecting malware information...";
    EXPECT_EQ(capture.seen, (std::vector<std::pair<std::string, int>>{{sys, 0}, {sys, 1}, {sys, 2}, {corvan, 2},
                                                                       {corvan, 3}, {corvan, 4}, {malware, 4},
                                                                       {malware, 5}}));
    std::string ignored;
    // The total for the three sections that reported progress equals the final count of 5, so the
    // scan section's task is not in it.
    EXPECT_EQ(engine.progress.tasksDone, engine.getTotalTasks(kFlagSysinfo | kFlagCorvan | kFlagMalware, ignored));
    // Once for the configuration and the main log, once for the report page and the manifest.
    EXPECT_EQ(capture.filesChanged, 2);
    // Four files had been archived by the second call: the configuration, the main log, the report
    // page and the manifest.
    EXPECT_EQ(capture.archivedWhenCalled, 4u);
    EXPECT_EQ(resultsIn(mainLog(), "scan"), "");
}

// A stop requested before the run sets the first section's status, runs no task and still succeeds
// with an empty message. The section log opened for sysinfo stays in the work folder with an empty
// section, and appears both in tempFiles and in archivedFiles.
TEST_F(DriverTest, StopRequestedBeforeTheRunKeepsTheSkeletonAndTheOpenSectionLog) {
    configure("<Section option='sysinfo' sectionlog='sys.xml'><T id='1'/></Section>"
              "<Section option='malware'><T id='2'/></Section>");
    engine.progress.stopRequested = true;
    const Outcome outcome = run(kFlagSysinfo | kFlagMalware);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(engine.progress.statusText, "Collecting system information ...");
    EXPECT_EQ(engine.progress.tasksDone, 0);
    EXPECT_EQ(resultsIn(mainLog(), "sysinfo"), "");
    EXPECT_EQ(resultsIn(mainLog(), "malware"), "");
    // The open section log stays on disk, listed but not archived.
    const std::string sectionLog = std::string(kWorkDir) + "sys.xml";
    EXPECT_EQ(resultsIn(sim.readFile(sectionLog), "sysinfo"), "");
    EXPECT_EQ(engine.tempFiles, std::vector<std::string>{sectionLog});
    EXPECT_NE(std::find(engine.archivedFiles.begin(), engine.archivedFiles.end(), sectionLog), engine.archivedFiles.end());
}

// Requests a stop once two tasks are done. Task 2 has opened open.xml, so tasks 3 and 4 never run.
// The open log keeps task 2 but is not archived, and a listed temporary file is left in place
// rather than deleted.
TEST_F(DriverTest, StopDuringTheRunSavesTheResultsSoFar) {
    configure("<Section option='sysinfo'><T id='1'/><T id='2' log='open.xml'/><T id='3'/><T id='4'/></Section>");
    engine.progressContext = &engine;
    engine.progressChanged = [](void* context) {
        auto& e = *static_cast<Cdiagcore*>(context);
        if (e.progress.tasksDone == 2) e.progress.stopRequested = true;
    };
    // The file is listed before the run and written in the simulation, so its survival shows the
    // stop skips the deletion of temporary files.
    engine.tempFiles.push_back(std::string(kWorkDir) + "output.txt");
    sim.writeFile(engine.tempFiles.back(), "kept");

    ASSERT_TRUE(run(kFlagSysinfo).ok);
    EXPECT_EQ(resultsIn(mainLog(), "sysinfo"), "1");
    EXPECT_EQ(resultsIn(sim.readFile(std::string(kWorkDir) + "open.xml"), "sysinfo"), "2");
    EXPECT_EQ(sim.readFile(std::string(kWorkDir) + "output.txt"), "kept");
    EXPECT_EQ(archived("open.xml"), "missing");
}

// A save that fails (or is cut short by the end of the process) leaves the last whole log: it is
// written into a new file, which takes the log's name only once it is whole.
TEST_F(DriverTest, MainLogThatCannotBeWrittenIsNotArchivedAsTheRunsLog) {
    // Three ways a save can fail: writing the ".new" file, creating it, or renaming it onto the
    // log. Each case checks that the log keeps its last whole content, that no ".new" file stays
    // behind, and that the archive step reports false and leaves out zeplog.xml while keeping
    // zepconfig.xml.
    struct Case {
        const char* failingCall;
        const char* suffix;  // of the file the call fails on
        uint32_t error;
    } cases[] = {
        {"WriteFile", ".new", err::kDiskFull},  // cut short
        {"CreateFileA", ".new", err::kAccessDenied},
        {"MoveFileExA", "", err::kAccessDenied},  // the log is held open by another program
    };
    configure("<Section option='sysinfo'><T id='1'/></Section>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        // Cleared before the engine runs, so the first save succeeds and produces the whole log
        // that later saves are compared with.
        sim.core.clearFailures();
        Cdiagcore fresh(kConfig);
        char buffer[512];
        ASSERT_TRUE(fresh.collectInfo(kFlagSysinfo, nullptr, buffer));
        const std::string lastWhole = sim.readFile(fresh.logFile);
        // The suffix picks the file: ".new" for the file being written, "" for the rename onto the
        // log itself.
        sim.core.failOn(c.failingCall, fresh.logFile + c.suffix, c.error);
        fresh.archiveSelectedSamples();  // saves the main log again
        EXPECT_EQ(sim.readFile(fresh.logFile), lastWhole);
        EXPECT_EQ(resultsIn(lastWhole, "sysinfo"), "1");
        EXPECT_FALSE(sim.exists(fresh.logFile + ".new"));
        // archiveZepConfigAndLog reports false because the log was not saved, even though it still
        // adds the configuration.
        EXPECT_FALSE(fresh.archiveZepConfigAndLog());
        EXPECT_EQ(archivedBy(fresh, "zeplog.xml"), "missing");
        EXPECT_NE(archivedBy(fresh, "zepconfig.xml"), "missing");

        // A later save that succeeds makes it the run's log again.
        sim.core.clearFailures();
        // With failures cleared, a new save replaces the log and lets the next archive step
        // include it.
        fresh.archiveSelectedSamples();
        EXPECT_TRUE(fresh.archiveZepConfigAndLog());
        EXPECT_EQ(resultsIn(archivedBy(fresh, "zeplog.xml"), "sysinfo"), "1");
    }
}

// Checks that results meant for an extra log that cannot be written stay in the main log, each
// with a LogError attribute. Case one: x.xml cannot be created, so tasks 2 and 3 (up to the
// endlog) stay in the main log with error 3. Case two: the section log hits a full disk (error
// 112). Case three: x.xml fails inside a section log that is written, so both tasks land in the
// section log and the main log holds no results or errors. Case four: stopping after two tasks
// means task 3 never runs.
TEST_F(DriverTest, ResultsOfAnExtraLogThatCannotBeWrittenStayInTheMainLog) {
    const std::string work = kWorkDir;
    // x.xml cannot be created, as in a folder that is gone.
    const std::string missingFolder = "Failed to write " + work + "x.xml (error 3)";
    struct Case {
        const char* what;
        const char* section;
        const char* diskFullFile;  // WriteFile fails on this file of the work folder
        const char* mainLog;
        std::vector<std::string> logErrors;
        const char* sectionLog;  // the archived section log's results; null: none archived
        // -1 is the default and never equals tasksDone, so cases that keep it run to the end.
        int stopAfterTasks = -1;
    } cases[] = {
        {"task log that cannot be created",
         "<Section option='sysinfo'><T id='1'/><T id='2' log='x.xml'/><T id='3' endlog=''/><T id='4'/>"
         "</Section>",
         nullptr, "1 2 3 4", {"2: " + missingFolder, "3: " + missingFolder}, nullptr},
        {"section log on a full disk",
         "<Section option='sysinfo' sectionlog='sec.xml'><T id='1'/><T id='2'/></Section>", "sec.xml", "1 2",
         {"1: Failed to write " + work + "sec.xml (error 112)", "2: Failed to write " + work + "sec.xml (error 112)"},
         nullptr},
        {"task log failing inside a section log that is written",
         "<Section option='sysinfo' sectionlog='sec.xml'><T id='1' log='x.xml'/><T id='2'/></Section>",
         nullptr, "", {}, "1 2"},
        {"stopped with a task log that cannot be written",
         "<Section option='sysinfo'><T id='1' log='x.xml'/><T id='2'/><T id='3'/></Section>", nullptr,
         "1 2", {"1: " + missingFolder, "2: " + missingFolder}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Failures persist in the simulation across iterations, so each case starts from none.
        sim.core.clearFailures();
        // A log is written into "<name>.new", which then takes the name.
        if (c.diskFullFile) sim.core.failOn("WriteFile", work + c.diskFullFile + ".new", err::kDiskFull);
        // Every case makes x.xml uncreatable. Only the cases whose tasks use it are affected.
        sim.core.failOn("CreateFileA", work + "x.xml.new", err::kPathNotFound);
        configure(c.section);
        Cdiagcore fresh(kConfig);
        struct StopAfter {
            Cdiagcore* engine;
            int tasks;
        } stopAfter{&fresh, c.stopAfterTasks};
        fresh.progressContext = &stopAfter;
        fresh.progressChanged = [](void* context) {
            auto& stop = *static_cast<StopAfter*>(context);
            if (stop.engine->progress.tasksDone == stop.tasks) stop.engine->progress.stopRequested = true;
        };
        char buffer[512];
        ASSERT_TRUE(fresh.collectInfo(kFlagSysinfo, nullptr, buffer)) << buffer;
        // Cleared before archiving, so the full-disk failure does not also stop the main log from
        // being saved.
        sim.core.clearFailures();
        ASSERT_TRUE(fresh.archiveZepConfigAndLog());
        const std::string main = archivedBy(fresh, "zeplog.xml");
        EXPECT_EQ(resultsIn(main, "sysinfo"), c.mainLog);
        EXPECT_EQ(logErrorsIn(main), c.logErrors);
        EXPECT_EQ(archivedBy(fresh, "x.xml"), "missing");
        if (c.sectionLog) {
            EXPECT_EQ(resultsIn(archivedBy(fresh, "sec.xml"), "sysinfo"), c.sectionLog);
        }
        // The failed log never enters the archived list under any path.
        for (const std::string& listed : fresh.archivedFiles) EXPECT_EQ(listed.find("x.xml"), std::string::npos);
    }
}

// With flags 0, the run still succeeds and writes an empty <zeplog /> root in the temporary
// folder. No task runs and the status text stays empty.
TEST_F(DriverTest, NoSectionsSelectedRunsNothing) {
    configure("<Section option='sysinfo'><T id='1'/></Section>");
    const Outcome outcome = run(0);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(engine.logFile, std::string(kTemp) + "zeplog.xml");
    EXPECT_NE(mainLog().find("<zeplog />"), std::string::npos);
    EXPECT_EQ(engine.progress.tasksDone, 0);
    EXPECT_EQ(engine.progress.statusText, "");
}

// Checks that the archive is named <computer>_<YYYYMMDD>_<HHMMSS>_zeplog.zip. With computer OTHER
// at 2009-01-02 03:04:05 UTC this gives OTHER_20090102_030405_zeplog.zip. When a log directory is
// given, the archive and the main log both go into it instead of the default folders.
TEST_F(DriverTest, ArchiveIsNamedAfterComputerAndUtcTime) {
    configure("<Section option='sysinfo'><T id='1' log='x.xml' endlog=''/></Section>");
    ASSERT_TRUE(run(kFlagSysinfo).ok);
    EXPECT_EQ(engine.logsArchiveFile, std::string(kWorkDir) + kArchiveName);
    EXPECT_STREQ(engine.getLogsArchiveLocation(), (std::string(kWorkDir) + kArchiveName).c_str());

    // Both the system's computer name and COMPUTERNAME are changed, so the name is the same
    // whichever source the engine reads.
    sim.system.computerName = "OTHER";
    sim.setEnv("COMPUTERNAME", "OTHER");
    sim.system.now = UtcTime{2009, 1, 2, 3, 4, 5};
    // Writing a file under D:\out makes that folder exist before the run.
    sim.writeFile("D:\\out\\keep", "");
    Cdiagcore second(kConfig);
    char buffer[512];
    ASSERT_TRUE(second.collectInfo(kFlagSysinfo, "D:\\out", buffer)) << buffer;
    EXPECT_EQ(second.logsArchiveFile, "D:\\out\\OTHER_20090102_030405_zeplog.zip");
    EXPECT_EQ(second.logFile, "D:\\out\\zeplog.xml");
}

// Only the drive exists at the start, so D:\out and D:\out\run1 are created one after the other.
// The main log and archive land in run1, and no "test" file remains there.
TEST_F(DriverTest, GivenLogDirectoryIsCreatedLevelByLevel) {
    configure("<Section option='sysinfo'><T id='1' log='x.xml' endlog=''/></Section>");
    sim.writeFile("D:\\keep", "");
    ASSERT_TRUE(run(kFlagSysinfo, "D:\\out\\run1").ok);
    EXPECT_TRUE(sim.exists("D:\\out\\run1\\zeplog.xml"));
    EXPECT_TRUE(sim.exists(std::string("D:\\out\\run1\\") + kArchiveName));
    EXPECT_FALSE(sim.exists("D:\\out\\run1\\test"));
    // A task with both log and endlog opens and closes a log around itself, so the main log's
    // section is empty and x.xml holds task 1.
    EXPECT_EQ(resultsIn(sim.readFile("D:\\out\\run1\\zeplog.xml"), "sysinfo"), "");
    EXPECT_EQ(resultsIn(archived("x.xml"), "sysinfo"), "1");
}

// The log directory is expanded once, before anything is made of it: the folder created is the
// one the command outputs go into. An empty one is the default location.
TEST_F(DriverTest, LogDirectoryIsExpandedOnceAndAnEmptyOneIsTheDefault) {
    // The first case expands %USERNAME% to "support" and puts the log, the archive and the
    // tasklist output all in C:\out\support\. The second shows that "" acts like no directory: the
    // main log goes in the temporary folder, the rest in the work folder.
    configure("<Section option='sysinfo'><tasklist/></Section>");
    // The executable must exist in the system folder for the command to run. sim.programs supplies
    // what it prints.
    sim.writeFile(sim.system.systemDirectory + "\\tasklist.exe", "MZ");
    sim.programs["tasklist"] = [](sim::SimPlatform::ChildContext& c) { c.write("\"System\",\"4\"\r\n"); };
    struct Case {
        const char* given;
        std::string folder;  // where the archive, the outputs and (with the main log's name) the log go
        std::string logFile;
    } cases[] = {
        {"C:\\out\\%USERNAME%", "C:\\out\\support\\", "C:\\out\\support\\zeplog.xml"},
        {"", kWorkDir, std::string(kTemp) + "zeplog.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Cdiagcore fresh(kConfig);
        char buffer[512];
        ASSERT_TRUE(fresh.collectInfo(kFlagSysinfo, c.given, buffer)) << buffer;
        EXPECT_EQ(fresh.logFile, c.logFile);
        EXPECT_EQ(fresh.logsArchiveFile, c.folder + kArchiveName);
        const std::string main = sim.readFile(fresh.logFile);
        // The output file is recorded with the expanded folder, which shows the directory was
        // expanded only once.
        EXPECT_NE(main.find("OutputFile=\"" + c.folder + "ZEP-Sysinfo-Tasklist.csv\""), std::string::npos) << main;
        EXPECT_NE(archivedBy(fresh, "ZEP-Sysinfo-Tasklist.csv"), "missing");
    }
    // No folder is created under the unexpanded name.
    EXPECT_FALSE(sim.exists("C:\\out\\%USERNAME%"));
}

// Texts beyond what the system takes fail the run when they name its own log folder, and only
// the extra log when they name one; nothing overflows on the way.
TEST_F(DriverTest, OverlongLogDirectoryFailsTheRunAndAnOverlongLogNameItsLog) {
    // Case one: "C:\" plus 40000 characters (40003) is beyond the 32766 characters the system
    // expands. Case two: 3 + 32755 = 32758 characters expand whole, but adding the separator and
    // zeplog.xml (11 characters) gives 32769, above the 32762 allowed. Either case fails the run.
    configure("<Section option='sysinfo'><T id='1'/></Section>");
    const std::string unusable = "The log directory cannot be used: ";
    struct Case {
        std::string logDirectory;
        std::string message;
    } cases[] = {
        {"C:\\" + std::string(40000, 'd'), unusable + "it is longer than the 32766 characters the system expands.\n"},
        // Expanded whole, but no room for the long-path prefix and the main log's name.
        {"C:\\" + std::string(32755, 'd'),
         unusable + "The path is 32769 characters long; the system takes at most 32762.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logDirectory.size());
        Cdiagcore fresh(kConfig);
        char buffer[512];
        EXPECT_FALSE(fresh.collectInfo(kFlagSysinfo, c.logDirectory.c_str(), buffer));
        // The buffer holds 511 characters plus the terminator, so only that much of the message
        // can be compared.
        EXPECT_EQ(buffer, c.message.substr(0, 511));
    }

    // The section log's name of 40000 characters cannot be expanded. The task log's name of 32754
    // characters expands but makes too long a path. Neither failure stops the run.
    const std::string longName(40000, 'n'), tooLong = std::string(32750, 'n') + ".xml";
    configure("<Section option='sysinfo' sectionlog='" + longName + "'><T id='1'/></Section>"
              "<Section option='malware'><T id='2' log='" + tooLong + "'/><T id='3'/></Section>");
    const Outcome outcome = run(kFlagSysinfo | kFlagMalware);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const std::string prefix = "The name of this extra log cannot be used. The path is ";
    // kWorkDir has 40 characters, so the messages report 40040 and 32794.
    const std::string expandedTooFar = std::to_string(std::strlen(kWorkDir) + 40000);
    const std::string pathTooFar = std::to_string(std::strlen(kWorkDir) + tooLong.size());
    const std::string limit = " characters long; the system takes at most 32762.";
    // Task 3 carries task 2's error because no endlog closes the log task 2 opened, so task 3 is
    // still directed to it.
    EXPECT_EQ(logErrorsIn(mainLog()), (std::vector<std::string>{"1: " + prefix + expandedTooFar + limit,
                                                                "2: " + prefix + pathTooFar + limit,
                                                                "3: " + prefix + pathTooFar + limit}));
}

// A run holds its log folder while its engine lives: a second run into it ends before it writes
// anything there.
TEST_F(DriverTest, ASecondRunIntoAHeldLogFolderEndsAtOnce) {
    // Checks that a run holds its log folder through a zep.lock file while its engine exists. A
    // second run that cannot open that lock stops with a message before touching the first run's
    // log and before creating an archive.
    configure("<Section option='sysinfo'><T id='1'/></Section>");
    {
        Cdiagcore first(kConfig);
        char buffer[512];
        ASSERT_TRUE(first.collectInfo(kFlagSysinfo, "C:\\out", buffer)) << buffer;
        EXPECT_TRUE(sim.exists("C:\\out\\zep.lock"));
    }
    // Destroying the engine at the end of the block removes the lock.
    EXPECT_FALSE(sim.exists("C:\\out\\zep.lock")) << "released with the engine";

    struct Case {
        const char* logDirectory;
        std::string heldFolder;
    } cases[] = {
        {"C:\\out", "C:\\out\\"},
        {nullptr, kWorkDir},
        {nullptr, kTemp},  // the default run's main log lies in the temporary folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldFolder);
        sim.core.clearFailures();
        sim.writeFile(c.heldFolder + "zeplog.xml", "the first run's log");
        // A sharing violation on creating the lock stands for another run holding it.
        sim.core.failOn("CreateFileA", c.heldFolder + "zep.lock", err::kSharingViolation);
        Cdiagcore second(kConfig);
        char buffer[512];
        EXPECT_FALSE(second.collectInfo(kFlagSysinfo, c.logDirectory, buffer));
        EXPECT_EQ(std::string(buffer), "Another collection is running in the log folder " + c.heldFolder +
                                           ". Wait until it has finished, or choose another log folder.\n");
        EXPECT_EQ(sim.readFile(c.heldFolder + "zeplog.xml"), "the first run's log");
        // No archive exists for the run that stopped.
        EXPECT_FALSE(second.logsArchiveExists());
    }
}

// The lock is the run's, not the customer's: listings of the folders the run holds leave it out,
// by whatever path they reach them.
TEST_F(DriverTest, ListingsLeaveTheLockOut) {
    // Checks that the run's zep.lock is left out of ListFiles and CollectFiles results, including
    // a recursive listing and one reached through a link to the temporary folder. A file whose
    // name only begins with "zep.lock" is still collected.
    sim.writeFile(std::string(kTemp) + "customer.txt", "the customer's");
    sim.writeFile(std::string(kWorkDir) + "zep.lock.txt", "not the lock");
    // C:\Alias is a second path to the temporary folder, so listings through it must also leave
    // the lock out.
    sim.addLink("C:\\Alias", "C:\\Users\\support\\AppData\\Local\\Temp");
    configure("<Section option='sysinfo'><ListFiles path='%TEMP%\\*'/><ListFiles path='%TEMP%\\*' recursive='true'/>"
              "<ListFiles path='C:\\Alias\\*' recursive='true'/><CollectFiles path='%TEMP%\\zep\\zep.*'/></Section>");
    ASSERT_TRUE(run(kFlagSysinfo).ok);
    const std::string log = mainLog();
    EXPECT_NE(log.find("Temp\\customer.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("Alias\\customer.txt"), std::string::npos) << log;
    EXPECT_NE(archived("zep.lock.txt"), "missing");
    // The lock's name followed by a closing quote would mark it as a listed path in the log.
    EXPECT_EQ(log.find("zep.lock\""), std::string::npos) << log;
}

// The threshold is exactly 200 MiB: 209715200 free bytes pass, and one byte fewer fails with the
// message below. When free space cannot be read, the run goes ahead.
TEST_F(DriverTest, DiskSpaceOf200MegabytesIsEnough) {
    configure("<Section option='sysinfo'/>");
    const std::string noSpace =
        "You don't have enough space on disk. This process needs at least 200mb free space to run correctly \n";
    struct Case {
        uint64_t freeBytes;
        bool ok;
    } cases[] = {
        {200ull * 1048576, true},
        {200ull * 1048576 - 1, false},
        {199ull * 1048576, false},
    };
    for (const Case& c : cases) {
        // The free space is set for drive C, where the default folders lie.
        sim.system.freeBytes['C'] = c.freeBytes;
        Cdiagcore fresh(kConfig);
        char buffer[512];
        EXPECT_EQ(fresh.collectInfo(kFlagSysinfo, nullptr, buffer), c.ok) << c.freeBytes;
        EXPECT_EQ(buffer, c.ok ? "" : noSpace) << c.freeBytes;
    }
    sim.core.fail("GetDiskFreeSpaceExA", err::kAccessDenied);
    EXPECT_TRUE(run(kFlagSysinfo).ok);
}

// Checks the message for each kind of failure creating or using the log directory. A local failure
// names the first level that could not be created. An existing folder that cannot be written names
// the "test" file inside it. A network path reports either the level it could not create or a
// share it could not reach. A folder that already exists, or a reachable share, succeeds with an
// empty message.
TEST_F(DriverTest, LogDirectoryFailuresAreReported) {
    configure("<Section option='sysinfo'/>");
    sim.writeFile("C:\\exists\\keep", "");
    sim.writeFile("\\\\srv\\share\\keep", "");
    const std::string notWritable =
        "Temp folder doesn't have write persmissions. Please specify a different location using the zepcli.exe "
        "-logdir=\"path\" command \nC:\\exists\\test: error 5: Access is denied.\n";
    const std::string denied = "Could not create log directory.\nYou don't have write permissions\n";
    const std::string network = "Could not create log directory on network location.\n";
    struct Case {
        const char* logDirectory;
        uint32_t createError;  // every directory creation fails with this; 0: none fails
        std::string message;
    } cases[] = {
        {"C:\\new\\dir", err::kAccessDenied, denied + "C:\\new: error 5: Access is denied.\n"},
        {"C:\\new\\dir", err::kPathNotFound,
         "Could not create log directory.\nC:\\new: error 3: The system cannot find the path specified.\n"},
        {nullptr, err::kAccessDenied, denied + std::string(kWorkDir, std::strlen(kWorkDir) - 1) + ": error 5: Access is denied.\n"},
        {"C:\\exists", err::kAccessDenied, notWritable},
        {"C:\\exists", err::kAlreadyExists, ""},
        {"\\\\srv\\share\\logs", err::kAccessDenied, network + "\\\\srv\\share\\logs: error 5: Access is denied.\n"},
        {"\\\\srv\\share\\a\\logs", 0,
         network + "\\\\srv\\share\\a: error 2: The system cannot find the file specified.\n"},
        {"\\\\srv\\missing\\logs", 0,
         "The log folder \\\\srv\\missing\\logs\\ cannot be used: the network share \\\\srv\\missing cannot be "
         "reached (error 2: The system cannot find the file specified.)\n"},
        {"\\\\srv\\share\\logs", 0, ""},
        {"\\\\srv\\share", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logDirectory ? c.logDirectory : "temporary folder");
        sim.core.clearFailures();
        // An error of 0 injects nothing, so only the simulated file system decides.
        if (c.createError) sim.core.fail("CreateDirectoryA", c.createError);
        Cdiagcore fresh(kConfig);
        char buffer[512];
        // The run succeeds exactly when the expected message is empty.
        EXPECT_EQ(fresh.collectInfo(kFlagSysinfo, c.logDirectory, buffer), c.message.empty());
        EXPECT_EQ(buffer, c.message);
    }
}

// Losing the temporary folder at the start fails the run. The system's error text keeps its "\r\n"
// before the final ".".
TEST_F(DriverTest, TemporaryFolderFailureIsAFailedRun) {
    configure("<Section option='sysinfo'/>");
    sim.core.fail("GetTempPathA", err::kAccessDenied);
    const Outcome outcome = run(kFlagSysinfo);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Could not find the temporary folder.\nFailed with error 5: Access is denied.\r\n.");
}

// Checks that GetTempPathA failing only after the run starts fails just the command that needs it.
// The failure is set from the first progress callback, so every task sees it. The plain tasks
// still succeed, and the tasklist result records the error on one line, with a space where the
// start-up message has a newline.
TEST_F(DriverTest, TemporaryFolderFailingDuringTheRunFailsOnlyTheTaskThatNeedsIt) {
    configure("<Section option='sysinfo'><T id='1'/><tasklist id='2'/><T id='3'/></Section>");
    sim.programs["tasklist"] = [](sim::SimPlatform::ChildContext& c) { c.write("\"System\",\"4\"\r\n"); };
    engine.progressContext = &sim;
    engine.progressChanged = [](void* context) {
        // Setting the same failure again on each callback is harmless.
        static_cast<sim::SimPlatform*>(context)->core.fail("GetTempPathA", err::kAccessDenied);
    };
    ASSERT_TRUE(run(kFlagSysinfo).ok);
    EXPECT_EQ(resultsIn(mainLog(), "sysinfo"), "1 2 3");
    TiXmlDocument log;
    log.Parse(mainLog().c_str());
    const TiXmlElement* task = log.RootElement()->FirstChildElement("Section")->FirstChildElement("tasklist");
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(task->Attribute("Error"),
                 "Could not find the temporary folder. Failed with error 5: Access is denied.\r\n.");
}

// An environment expansion that fails while building the archive path gives the short message.
// Without the archive library, the message names the archive path and the error number, whose
// value is not compared.
TEST_F(DriverTest, ArchiveFailures) {
    configure("<Section option='sysinfo'/>");
    sim.core.fail("ExpandEnvironmentStringsA", err::kNotEnoughMemory);
    EXPECT_EQ(run(kFlagSysinfo).message, "Failed to create archive file.\n");

    sim.core.clearFailures();
    sim.libraries.clear();
    Cdiagcore fresh(kConfig);
    char buffer[512];
    EXPECT_FALSE(fresh.collectInfo(kFlagSysinfo, "C:\\out", buffer));
    const std::string expectedStart = std::string("Failed to create archive file.C:\\out\\") + kArchiveName + "\nFailed with error ";
    EXPECT_EQ(std::string(buffer).substr(0, expectedStart.size()), expectedStart);
}

// Checks configuration errors. A missing file fails the run, but the skeleton log is still written
// and two files are listed for archiving. A file without a DiagConfig root is refused. So is a
// maxsize outside 0 to 2147483647 megabytes, before any task runs.
TEST_F(DriverTest, ConfigurationErrorsGoIntoTheBuffer) {
    // No configuration file: the skeleton log is written all the same.
    Outcome outcome = run(kFlagSysinfo | kFlagScan);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, std::string(kConfig) + " - Failed to open file");
    EXPECT_EQ(resultsIn(mainLog(), "scan"), "");
    EXPECT_EQ(engine.archivedFiles.size(), 2u);

    sim.writeFile(kConfig, "<?xml version=\"1.0\"?><Other/>");
    Cdiagcore noRoot(kConfig);
    char buffer[512];
    EXPECT_FALSE(noRoot.collectInfo(kFlagSysinfo, nullptr, buffer));
    EXPECT_STREQ(buffer, "The configuration file has a missing root node.");

    // A size limit that would wrap round to another (or to none) is refused before any task.
    sim.writeFile(kConfig, "<?xml version=\"1.0\"?><DiagConfig maxsize=\"-1\"><Section option=\"sysinfo\">"
                           "<OS/></Section></DiagConfig>");
    Cdiagcore negative(kConfig);
    EXPECT_FALSE(negative.collectInfo(kFlagSysinfo, nullptr, buffer));
    EXPECT_STREQ(buffer, "\"maxsize\" must lie between 0 and 2147483647 megabytes, not \"-1\"");
}

// A configuration path of 604 characters makes a message that begins with the path. It is cut at
// 511 characters and terminated there, even though this buffer holds 600.
TEST_F(DriverTest, MessageIsCutAt511Characters) {
    Cdiagcore longConfig(("C:\\" + std::string(600, 'c') + ".xml").c_str());
    char buffer[600];
    std::memset(buffer, '?', sizeof buffer);
    EXPECT_FALSE(longConfig.collectInfo(0, nullptr, buffer));
    EXPECT_EQ(std::string(buffer), longConfig.configFile.substr(0, 511));
}

// A null message buffer makes collectInfo return false before choosing a log file or writing
// anything.
TEST_F(DriverTest, NullMessageBufferDoesNothing) {
    configure("<Section option='sysinfo'/>");
    EXPECT_FALSE(engine.collectInfo(kFlagSysinfo, nullptr, nullptr));
    EXPECT_EQ(engine.logFile, "");
    EXPECT_FALSE(sim.exists(std::string(kTemp) + "zeplog.xml"));
}

// Checks a normal end. Command outputs are archived and then deleted, and a listed temporary file
// that no longer exists does not fail the run. The logs archive is still open afterwards.
TEST_F(DriverTest, NormalEndDeletesTemporaryFilesAndSavesTheMainLog) {
    configure("<Section option='sysinfo'><T id='1'/><tasklist/></Section>");
    sim.writeFile(sim.system.systemDirectory + "\\tasklist.exe", "MZ");
    sim.programs["tasklist"] = [](sim::SimPlatform::ChildContext& c) { c.write("\"System\",\"4\"\r\n"); };
    engine.tempFiles = {std::string(kWorkDir) + "already-gone.txt"};
    ASSERT_TRUE(run(kFlagSysinfo).ok);
    EXPECT_NE(archived("ZEP-Sysinfo-Tasklist.csv"), "missing");
    EXPECT_FALSE(sim.exists(std::string(kWorkDir) + "ZEP-Sysinfo-Tasklist.csv"));
    // "?" is the tasklist result, which has no id.
    EXPECT_EQ(resultsIn(mainLog(), "sysinfo"), "1 ?");
    EXPECT_TRUE(engine.logsArchive.isOpen());
}

namespace {

// The output file of a command that prints ASCII: UTF-16 with its byte-order mark.
std::string utf16File(const std::string& ascii) {
    // Prepends the UTF-16 little-endian byte-order mark and follows each ASCII byte with a zero
    // byte, so "ab" becomes FF FE 'a' 00 'b' 00.
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string(1, c) + '\0';
    return out;
}

}  // namespace

// A stop ends the command in progress: what it wrote until then is archived whatever its size
// (only a file being added when the stop comes is given up), and its result still says why the
// command ended.
TEST_F(DriverTest, TheOutputOfTheCommandThatAStopEndedIsArchivedWhole) {
    // A command that keeps running after writing about 200 KB is stopped partway through writing
    // its output. The test checks that more than 64000 bytes were stored, beginning exactly as
    // written, and that the log records the stop and no archive failure.
    configure("<Section option='sysinfo'><tasklist/><T id='2'/></Section>");
    sim.writeFile(sim.system.systemDirectory + "\\tasklist.exe", "MZ");
    std::string output;
    // Builds lines until the output reaches 200000 characters. The multiplied numbers only make
    // the lines differ.
    for (uint32_t i = 0; output.size() < 200000; ++i)
        output += "\"process " + std::to_string(i * 2654435761u) + "\",\"" + std::to_string(i) + "\"\r\n";
    bool started = false;
    sim.programs["tasklist"] = [&started, output](sim::SimPlatform::ChildContext& c) {
        c.write(output);
        // keepRunning leaves the command running, so only the stop ends it.
        c.keepRunning = true;
        started = true;
    };
    // The stop comes while the output is written to its file.
    int writes = 0;
    sim.core.onCall = [&](const std::string& function) {
        // Counts only WriteFile calls made after the command has started, and asks for the stop on
        // the 20th.
        if (started && function == "WriteFile" && ++writes == 20) engine.progress.stopRequested = true;
    };
    ASSERT_TRUE(run(kFlagSysinfo).ok);
    // The hook is removed so later file calls made while reading the results do not count.
    sim.core.onCall = nullptr;
    const std::string stored = archived("ZEP-Sysinfo-Tasklist.csv");
    EXPECT_GT(stored.size(), 64000u) << mainLog();
    // 2000 bytes cover the byte-order mark and the start of the text, enough to show the stored
    // data is the command's own output.
    EXPECT_EQ(stored.compare(0, 2000, utf16File(output), 0, 2000), 0);
    const std::string log = mainLog();
    EXPECT_NE(log.find("The collection was stopped before the command ended."), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to archive"), std::string::npos) << log;
}

// A command run in two sections writes its output file twice: each write is archived under an
// entry of its own, and the record names the second.
TEST_F(DriverTest, AnOutputFileWrittenTwiceIsArchivedForEachWrite) {
    // The same command in two sections writes the same output file twice. The second archive entry
    // gets "(2)" before the extension, and the second result's ArchiveEntry names that entry with
    // forward slashes and no drive.
    configure("<Section option='sysinfo'><tasklist/></Section><Section option='malware'><tasklist/></Section>");
    sim.writeFile(sim.system.systemDirectory + "\\tasklist.exe", "MZ");
    int runs = 0;
    sim.programs["tasklist"] = [&runs](sim::SimPlatform::ChildContext& c) {
        c.write("run " + std::to_string(++runs) + "\r\n");
    };
    ASSERT_TRUE(run(kFlagSysinfo | kFlagMalware).ok);
    EXPECT_EQ(archived("ZEP-Sysinfo-Tasklist.csv"), utf16File("run 1\r\n"));
    EXPECT_EQ(archived("ZEP-Sysinfo-Tasklist(2).csv"), utf16File("run 2\r\n"));
    const std::string log = mainLog();
    EXPECT_NE(log.find("ArchiveEntry=\"Users/support/AppData/Local/Temp/zep/ZEP-Sysinfo-Tasklist(2).csv\""),
              std::string::npos)
        << log;
}

// The archive vanishes during the run where its hold cannot stop that (as on a network folder):
// the next addition begins a new one, and the run says so. The results whose files were lost no
// longer say they are archived, the main log names the entries lost, and the engine tells the
// front end.
TEST_F(DriverTest, AnArchiveThatVanishesDuringTheRunIsReportedWithTheEntriesLost) {
    // The second tasklist run lets go of the archive and deletes its host file, so the next
    // addition starts a new archive. The collected file and the first output are lost, and the
    // test checks that the results, the main log's ArchiveLost list and the manifest all say so.
    configure("<Section option='sysinfo'><CollectFiles path='C:\\Data\\*'/><tasklist/></Section>"
              "<Section option='malware'><tasklist/></Section>");
    sim.writeFile("C:\\Data\\service.log", "started");
    sim.writeFile(sim.system.systemDirectory + "\\tasklist.exe", "MZ");
    int runs = 0;
    sim.programs["tasklist"] = [this, &runs](sim::SimPlatform::ChildContext& c) {
        if (++runs == 2) {
            // Gone in a way the hold cannot stop: let go of it first.
            engine.logsArchive.letGo();
            // Deletes the file on the host directly, so the simulation sees no call for it.
            std::filesystem::remove(sim.hostPath(engine.logsArchiveFile));
        }
        c.write("run " + std::to_string(runs) + "\r\n");
    };
    ASSERT_TRUE(run(kFlagSysinfo | kFlagMalware).ok);
    EXPECT_TRUE(engine.archiveZepConfigAndLog());
    // The archive step still succeeds, but the engine reports that entries were lost.
    EXPECT_TRUE(engine.logsArchiveLostEntries());
    EXPECT_EQ(archived("ZEP-Sysinfo-Tasklist.csv"), "missing");
    EXPECT_EQ(archived("ZEP-Sysinfo-Tasklist(2).csv"), utf16File("run 2\r\n"));

    TiXmlDocument log;
    log.Parse(mainLog().c_str());
    const TiXmlElement* lost = log.RootElement()->FirstChildElement("ArchiveLost");
    ASSERT_NE(lost, nullptr) << mainLog();
    std::vector<std::string> names;
    for (const TiXmlElement* e = lost->FirstChildElement("Entry"); e; e = e->NextSiblingElement("Entry"))
        names.push_back(e->Attribute("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"Data/service.log",
                                               "Users/support/AppData/Local/Temp/zep/ZEP-Sysinfo-Tasklist.csv"}));
    // The results: the collected file, the first command's output, the second's.
    std::vector<std::string> outcomes;
    for (const TiXmlElement* s = log.RootElement()->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section"))
        for (const TiXmlElement* task = s->FirstChildElement(); task; task = task->NextSiblingElement()) {
            const TiXmlElement* result = task->FirstChildElement();
            ASSERT_NE(result, nullptr);
            // Reads Status when the result has one and Success otherwise. A result with neither
            // falls back to its Error text below.
            const char* success = result->Attribute(result->Attribute("Status") ? "Status" : "Success");
            outcomes.push_back(success ? success : result->Attribute("Error"));
        }
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].rfind("Lost from the logs archive", 0), 0u) << outcomes[0];
    EXPECT_EQ(outcomes[1].rfind("Lost from the logs archive", 0), 0u) << outcomes[1];
    EXPECT_EQ(outcomes[2], "Command output archived");

    // The manifest calls the run failed and names what went.
    const std::string logFolder = engine.logFile.substr(0, engine.logFile.rfind('\\') + 1);
    const nlohmann::json manifest = nlohmann::json::parse(sim.readFile(logFolder + "zepmanifest.json"));
    EXPECT_EQ(manifest["outcome"], "failed");
    // The lost entries make the run count as failed, with exit code 1 and the count and names
    // under needsAttention.
    EXPECT_EQ(manifest["exitCode"], 1);
    EXPECT_NE(manifest["needsAttention"].dump().find("2 entries were lost with it: Data/service.log, "
                                                      "Users/support/AppData/Local/Temp/zep/ZEP-Sysinfo-Tasklist.csv"),
              std::string::npos)
        << manifest["needsAttention"].dump();
}

// On the default simulated system, an empty configuration with no sections still switches file
// system redirection off.
TEST_F(DriverTest, FileSystemRedirectionIsSwitchedOffOn64BitWindowsOnly) {
    configure("");
    ASSERT_TRUE(run(0).ok);
    EXPECT_TRUE(sim.system.fsRedirectionDisabled);
}

// Same fixture setup, but on a recorded 32-bit system.
class DriverOn32BitTest : public SimTest {
protected:
    DriverOn32BitTest() : SimTest(sim::Recorded::XPSP3) { installQzip(sim); }
};

// On the 32-bit system, the run succeeds without switching redirection off.
TEST_F(DriverOn32BitTest, RedirectionIsLeftAlone) {
    sim.writeFile(kConfig, "<DiagConfig/>");
    Cdiagcore engine(kConfig);
    char buffer[512];
    ASSERT_TRUE(engine.collectInfo(0, nullptr, buffer)) << buffer;
    EXPECT_FALSE(sim.system.fsRedirectionDisabled);
}
