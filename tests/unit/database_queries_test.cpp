// The "CorvanDataBaseInfo" task: the console database version from the registry, the rows that
// run for it, and what becomes of each report file, with sqlcmd scripted on the simulated system.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/tasks/database_queries.h"
#include "support/database_rows.h"
#include "support/output_lines.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"
#include "support/xml_test.h"

using namespace zep;
using zep::sim::SimPlatform;

namespace {

// Registry key whose DatabaseConnectionMS value holds the console's connection text.
const char kToolsKey[] = "HKLM\\Software\\Corvan\\WVD\\Management Tools";
// Folder that gets sqlcmd.exe and is appended to the search path, so the run must find the program
// through PATH.
const char kSqlFolder[] = "C:\\Program Files\\Microsoft SQL Server\\100\\Tools\\Binn";

// Places catalog before the data source; callers end catalog with ';' so the two parts stay apart.
std::string connection(const std::string& catalog) {
    return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;" + catalog +
           "Data Source=(local)\\CORVAN";
}

// Gives the names in document order, so the tests check both which attributes a result has and
// their order.
std::vector<std::string> attributeNames(const TiXmlElement* e) {
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    return names;
}

// The path after " -o ", without its quotes.
std::string outputOption(const std::string& commandLine) {
    // rfind takes the last ' -o "', and the length leaves out the five characters of that prefix
    // and the closing quote. For q -o "C:\t.csv", at is 1 and the result is C:\t.csv. With no such
    // option the result is empty text, and the quote is taken to be the last character.
    const size_t at = commandLine.rfind(" -o \"");
    return at == std::string::npos ? std::string() : commandLine.substr(at + 5, commandLine.size() - at - 6);
}

class DatabaseQueriesTest : public SimTest {
protected:
    // Installs qzip, creates the log folder with a placeholder file and opens the archive in it
    // before any task runs. The default sqlcmd stub writes a fixed three-line report to the path
    // given after -o.
    void SetUp() override {
        installQzip(sim);
        sim.writeFile(logDir + "\\keep", "");
        ASSERT_TRUE(engine.logsArchive.open(logDir + "\\logs.zip"));
        // sqlcmd lives in the SQL Server tools folder, reached through PATH.
        sim.writeFile(std::string(kSqlFolder) + "\\sqlcmd.exe", "MZ");
        sim.setEnv("Path", sim.environment["PATH"] + ";" + kSqlFolder);
        sim.programs["sqlcmd"] = [](SimPlatform::ChildContext& c) {
            c.sim->writeFile(outputOption(c.commandLine), "Count\r\n-----\r\n42\r\n");
        };
        // The callback counts its calls through the context pointer; the tests expect one call per
        // task run, however many files are archived.
        engine.filesChanged = [](void* calls) { ++*static_cast<int*>(calls); };
        engine.filesChangedContext = &filesChangedCalls;
    }

    void installConsole(const std::string& value) {
        // Writes the value in the engine's own registry view, the one the version lookup reads.
        sim.setString(RegView::Own, kToolsKey, "DatabaseConnectionMS", value);
    }

    // Runs the task on a bare CorvanDataBaseInfo element with the log folder and takes ownership
    // of the element processTask returns.
    std::unique_ptr<TiXmlElement> runTask() {
        TiXmlElement task("CorvanDataBaseInfo");
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, &task, logDir.c_str()));
    }

    // Each row's report goes to its base name plus .csv in the simulated temporary folder, whose
    // path ends in a backslash.
    std::string tempFile(const DatabaseQuery* row) const {
        return sim.system.tempPath + row->outputBaseName + ".csv";
    }

    const std::string logDir = "C:\\Zep Logs";
    int filesChangedCalls = 0;
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

// The version code comes from the digits after the catalog prefix, each digit filling one nibble:
// 51 gives 0x51 and a single 5 gives 0x50. The prefix must match in case, may end the text without
// ';', and is not found past a NUL inside the value; only the engine's own view counts.
TEST_F(DatabaseQueriesTest, VersionFromTheConnectionText) {
    struct Case {
        const char* name;
        std::optional<std::string> value;  // nothing: no key at all
        RegView view;
        uint8_t expected;
    } cases[] = {
        {"two digits", connection("Initial Catalog=CORVAN51;"), RegView::Own, 0x51},
        {"one digit", connection("Initial Catalog=CORVAN5;"), RegView::Own, 0x50},
        {"no key", std::nullopt, RegView::Own, 0},
        {"a version without block", connection("Initial Catalog=CORVAN40;"), RegView::Own, 0x40},
        {"no catalog", "Provider=SQLOLEDB.1;Data Source=(local)\\CORVAN", RegView::Own, 0},
        {"catalog at the very end", "Data Source=(local)\\CORVAN;Initial Catalog=CORVAN47", RegView::Own, 0x47},
        {"case differs", connection("initial catalog=corvan51;"), RegView::Own, 0},
        {"text ends before the catalog", std::string("Data Source=x", 13) + '\0' + "Catalog=CORVAN51;",
         RegView::Own, 0},
        // The console is a 32-bit program: a value in the 64-bit view alone is not its own.
        {"64-bit view only", connection("Initial Catalog=CORVAN51;"), RegView::View64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both registry trees are cleared, so no value from the previous case, the 64-bit one
        // included, stays behind.
        sim.registryTrees[0].clear();
        sim.registryTrees[1].clear();
        if (c.value) sim.setString(c.view, kToolsKey, "DatabaseConnectionMS", *c.value);
        EXPECT_EQ(consoleDatabaseVersion(), c.expected);
    }
    sim.registryTrees[0].clear();
    // A key with no DatabaseConnectionMS value also gives 0.
    sim.addKey(RegView::Own, kToolsKey);
    EXPECT_EQ(consoleDatabaseVersion(), 0) << "key without the value";
}

// The detected version adds its own rows to the common ones. Versions 0x45 and 0x47 run 52 rows,
// 0x50 and 0x51 run 55, and 0x40 or no console only the 21 common ones. Each row gives a child
// named by its key, in row order, and one sqlcmd start. That start uses the full program path in
// the tools folder, and its command line is the row's command with the quoted temporary path.
TEST_F(DatabaseQueriesTest, RunsTheRowsOfTheVersionAndThoseForEveryVersion) {
    struct Case {
        std::optional<std::string> catalog;
        uint8_t code;
        size_t rows;
    } cases[] = {
        {"Initial Catalog=CORVAN45;", 0x45, 52}, {"Initial Catalog=CORVAN47;", 0x47, 52},
        {"Initial Catalog=CORVAN50;", 0x50, 55}, {"Initial Catalog=CORVAN51;", 0x51, 55},
        {"Initial Catalog=CORVAN40;", 0x40, 21}, {std::nullopt, 0, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog.value_or("no console"));
        sim.registryTrees[0].clear();
        if (c.catalog) installConsole(connection(*c.catalog));
        // Clearing the started list makes the count and order belong to this run alone.
        sim.started.clear();
        auto result = runTask();
        EXPECT_STREQ(result->Value(), "CorvanDataBaseInfo");

        const std::vector<const DatabaseQuery*> rows = databaseRowsFor(c.code);
        ASSERT_EQ(rows.size(), c.rows);
        ASSERT_EQ(sim.started.size(), c.rows);
        const TiXmlElement* child = result->FirstChildElement();
        for (size_t i = 0; i < rows.size(); ++i, child = child->NextSiblingElement()) {
            ASSERT_NE(child, nullptr);
            EXPECT_STREQ(child->Value(), rows[i]->key);
            EXPECT_EQ(sim.started[i].commandLine, std::string(rows[i]->command) + " -o \"" + tempFile(rows[i]) + "\"");
            EXPECT_EQ(sim.started[i].applicationName, std::string(kSqlFolder) + "\\sqlcmd.exe");
        }
        // No child may follow the last row.
        EXPECT_EQ(child, nullptr);
    }
}

// Each child has ExitCode, OutputFile and ArchiveStatus in that order. The archived list follows
// row order, no temporary file is left on the list, and the callback fires once for the whole run.
TEST_F(DatabaseQueriesTest, ArchivesEveryReportAndDeletesItsFile) {
    installConsole(connection("Initial Catalog=CORVAN51;"));
    auto result = runTask();
    const std::vector<const DatabaseQuery*> rows = databaseRowsFor(0x51);
    std::vector<std::string> expectedFiles;
    const TiXmlElement* child = result->FirstChildElement();
    for (const DatabaseQuery* row : rows) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(attributeNames(child), (std::vector<std::string>{"ExitCode", "OutputFile", "ArchiveStatus"}));
        EXPECT_EQ(attributeOf(child, "OutputFile"), tempFile(row));
        EXPECT_EQ(attributeOf(child, "ArchiveStatus"), "Archive successful");
        EXPECT_FALSE(sim.exists(tempFile(row))) << row->outputBaseName;
        expectedFiles.push_back(tempFile(row));
        child = child->NextSiblingElement();
    }
    EXPECT_EQ(engine.archivedFiles, expectedFiles);
    EXPECT_TRUE(engine.tempFiles.empty());
    EXPECT_EQ(filesChangedCalls, 1);

    // Both outstanding-error reports are in the archive, each under a name of its own.
    engine.logsArchive.settle();
    const ZipRead zip = readZip(sim.hostPath(logDir + "\\logs.zip"));
    ASSERT_TRUE(zip.ok());
    ASSERT_EQ(zip.entries.size(), rows.size());
    std::vector<std::string> names;
    for (const ZipEntryRead& e : zip.entries) {
        // Entry names are compared from after their last separator, so the folder inside the
        // archive does not matter.
        names.push_back(e.name.substr(e.name.find_last_of("\\/") + 1));
        EXPECT_EQ(e.data, "Count\r\n-----\r\n42\r\n");
    }
    EXPECT_EQ(names[1], "ZEP-DB-NQC51-OutstandingErrors.csv");
    EXPECT_EQ(names[5], "ZEP-DB-NQC51-PXAOutstandingErrors.csv");
    EXPECT_EQ(names[13], "ZEP-DB-NQC51-AppControlv.csv");
}

// Without the sqlcmd program, each row records the failure to start it in an Error attribute in
// place of ExitCode, and its archive status carries the same system error 2.
TEST_F(DatabaseQueriesTest, WithoutSqlcmdNothingIsArchived) {
    // A report left in the temporary folder by an earlier run is not taken for a result.
    const DatabaseQuery* first = databaseRowsFor(0).front();
    sim.writeFile(tempFile(first), "stale report");

    sim.programs.erase("sqlcmd");
    auto missing = runTask();
    for (const TiXmlElement* c = missing->FirstChildElement(); c; c = c->NextSiblingElement()) {
        EXPECT_EQ(attributeNames(c), (std::vector<std::string>{"Error", "OutputFile", "ArchiveStatus"}));
        EXPECT_EQ(attributeOf(c, "Error"), std::string("Could not create child process ") + kSqlFolder +
                                        "\\sqlcmd.exe: error 2: The system cannot find the file specified.");
        EXPECT_EQ(attributeOf(c, "ArchiveStatus"),
                  "Failed to archive output file (error 2: The system cannot find the file specified.)");
    }
    EXPECT_EQ(attributeOf(missing->FirstChildElement(), "OutputFile"), tempFile(first));
    // The stale report at the first row's path is deleted, not archived, so a leftover file never
    // counts as output.
    EXPECT_FALSE(sim.exists(tempFile(first)));
    EXPECT_TRUE(engine.archivedFiles.empty());
    // The callback still fires once, though nothing was archived.
    EXPECT_EQ(filesChangedCalls, 1);
}

// No console is registered here, so the rows for version 0 run. Only those whose command names
// CORVANPATCH51 get a non-empty file, and the 10 archived files are theirs.
TEST_F(DatabaseQueriesTest, EmptyReportsFailAndDatabaseErrorsAreArchived) {
    // A query that writes nothing archives nothing; what sqlcmd prints on its console stays
    // on the child; the message of a missing database is archived like a result.
    sim.programs["sqlcmd"] = [](SimPlatform::ChildContext& c) {
        if (c.commandLine.find("-d CORVANPATCH51 ") != std::string::npos) {
            c.sim->writeFile(outputOption(c.commandLine), "Msg 4060, Level 11, State 1\r\nCannot open database\r\n");
        } else {
            c.sim->writeFile(outputOption(c.commandLine), "");
            c.write("Sqlcmd: Warning: no rows\r\n");
        }
    };
    auto partly = runTask();
    const TiXmlElement* empty = partly->FirstChildElement("CorvanPatchAgent");
    // An empty report gives the failure status without error text in parentheses, while the
    // child's console line is kept on the element.
    EXPECT_EQ(attributeOf(empty, "ArchiveStatus"), "Failed to archive output file");
    EXPECT_EQ(outputLines(empty), std::vector<std::string>{"Sqlcmd: Warning: no rows"});
    EXPECT_EQ(attributeOf(partly->FirstChildElement("CorvanPatch51Agent"), "ArchiveStatus"), "Archive successful");
    EXPECT_EQ(engine.archivedFiles.size(), 10u);
    EXPECT_EQ(filesChangedCalls, 1);
}

// A temporary folder with a blank still yields a single quoted -o argument, and the file is
// archived under that path.
TEST_F(DatabaseQueriesTest, OutputPathIsQuotedAndEscaped) {
    sim.system.tempPath = "C:\\Temp Folder\\";
    auto result = runTask();
    // The first row run is the one whose base name is ZEP-DB-CorvanPatch-Agent.
    const std::string path = "C:\\Temp Folder\\ZEP-DB-CorvanPatch-Agent.csv";
    const std::string& commandLine = sim.started.front().commandLine;
    EXPECT_EQ(commandLine.substr(commandLine.rfind(" -o ")), " -o \"" + path + "\"");
    EXPECT_EQ(attributeOf(result->FirstChildElement(), "ArchiveStatus"), "Archive successful");
    EXPECT_EQ(engine.archivedFiles.front(), path);

    // The path goes into the log escaped. No file can have such a name, so nothing is written.
    sim.programs["sqlcmd"] = [](SimPlatform::ChildContext&) {};
    sim.system.tempPath = "C:\\a\tb\\";
    auto escaped = runTask();
    // The tab in the folder comes out as %09 in the OutputFile attribute.
    EXPECT_EQ(attributeOf(escaped->FirstChildElement(), "OutputFile"), "C:\\a%09b\\ZEP-DB-CorvanPatch-Agent.csv");

    // Without a temporary folder nothing runs; the run reports the failure on the task.
    sim.core.fail("GetTempPathA", 5);
    EXPECT_THROW(runTask(), TempFolderError);
    EXPECT_EQ(sim.started.size(), 42u);
}

}  // namespace
