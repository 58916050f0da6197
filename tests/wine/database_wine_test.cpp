// The database queries on the real system: the stand-in sqlcmd (sqlcmd_standin.exe installed
// as sqlcmd.exe in a folder on PATH), the console's connection value written with reg.exe into
// the 32-bit view, and a temporary folder with a blank in its name.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/tasks/database_queries.h"
#include "platform/platform.h"
#include "support/database_rows.h"
#include "support/sim_test.h"
#include "support/wine_system.h"
#include "support/zip_reader.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

// Both paths are in the 32-bit view. TearDown deletes only the tools key if the parent key existed
// before the test; otherwise it deletes the whole parent key that the test's reg add created.
const char kCorvanKey[] = "HKLM\\Software\\Corvan";
const char kToolsKey[] = "HKLM\\Software\\Corvan\\WVD\\Management Tools";

// Opens the parent key in the program's own view with query access, and gives true only on
// success. SetUp calls it before any test adds keys, so TearDown knows which key to delete.
bool corvanKeyExists() {
    Registry::Key key;
    return reg().open(RegRoot::LocalMachine, "Software\\Corvan", RegView::Own, regaccess::kQueryValue, key) ==
           err::kSuccess;
}

// Each test gets its own folder, with a random number and blanks in its name, holding the program
// folder, the temporary folder, the output folder and the record file. SetUp saves PATH and TMP
// and points TMP at the test's temporary folder; TearDown restores both and clears the two
// variables the tests set.
class DatabaseOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        shell("mkdir \"" + standIns + "\" \"" + tempDir + "\" \"" + outputDir + "\"");
        // The copy is named sqlcmd.exe so that a search for sqlcmd finds it once its folder is on
        // PATH. SetUp does not add that folder, so each test decides whether sqlcmd can be found.
        ASSERT_TRUE(copyFile(binFolder() + "sqlcmd_standin.exe", standIns + "\\sqlcmd.exe"));
        env().get("PATH", savedPath);
        env().get("TMP", savedTmp);
        // The task writes each query's .csv into TMP, so the tests can check both the OutputFile
        // paths and that the folder is left empty.
        env().set("TMP", tempDir);
        // Names the file that the started program writes its command line into; recorded() reads
        // it back as one line per started command.
        env().set("ZEP_RECORD", record);
        // Must be read before installConsole or a test adds any key, or TearDown would keep a
        // parent key the test created.
        corvanKeyExisted = corvanKeyExists();
        // The archive must be open before the task runs, since each row's output is archived into
        // it.
        ASSERT_TRUE(engine.logsArchive.open(outputDir + "\\logs.zip"));
    }
    void TearDown() override {
        // The archive is held against deletion while the engine has it.
        engine.logsArchive.letGo();
        env().set("PATH", savedPath);
        env().set("TMP", savedTmp);
        env().set("ZEP_RECORD", "");
        env().set("ZEP_SQLCMD_MISSING", "");
        // The quoted key path is one word for reg, blanks included; /f skips the confirmation.
        shell(std::string("reg delete \"") + (corvanKeyExisted ? kToolsKey : kCorvanKey) + "\" /reg:32 /f");
        // Runs after letGo, so the archive inside base can be deleted with the rest.
        shell("rmdir /s /q \"" + base + "\"");
    }

    // Writes the connection value with the given catalog as Initial Catalog into the tools key of
    // the 32-bit view; /f overwrites a value from an earlier call.
    void installConsole(const std::string& catalog) {
        shell(std::string("reg add \"") + kToolsKey +
              "\" /v DatabaseConnectionMS /d \"Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=" + catalog +
              ";Data Source=(local)\\CORVAN\" /reg:32 /f");
    }

    std::unique_ptr<TiXmlElement> runTask() {
        // Runs the database information task through the engine's test access; the caller owns the
        // returned element.
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::getInfoFromDataBase(engine, "CorvanDataBaseInfo"));
    }

    std::vector<std::string> recorded() {
        std::vector<std::string> lines;
        std::istringstream in(readAll(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The entries of a result that carry an error, with it: what a missing query ran into.
    static std::string errorsOf(const TiXmlElement* result) {
        std::string text;
        for (const TiXmlElement* c = result->FirstChildElement(); c; c = c->NextSiblingElement())
            if (const char* error = c->Attribute("Error")) text += std::string("\n  ") + c->Value() + ": " + error;
        return text;
    }

    // Collects the names in a folder, without the dot entries, in the order the search returns
    // them.
    std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        FindData found;
        FileSystem::Search search = fs().findFirst(folder + "\\*", found);
        // The loop runs only if findFirst gave a valid search, and ends when findNext reports no
        // more entries.
        for (bool more = static_cast<bool>(search); more; more = fs().findNext(search.get(), found))
            if (found.name != "." && found.name != "..") names.push_back(found.name);
        return names;
    }

    const std::string base = getTempFolder() + "zep database " + std::to_string(std::rand());
    const std::string standIns = base + "\\stand ins";
    const std::string tempDir = base + "\\temp dir";
    const std::string outputDir = base + "\\out";
    const std::string record = base + "\\record.txt";
    std::string savedPath, savedTmp;
    bool corvanKeyExisted = false;
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

// Catalog CORVAN47 gives version 0x47 and its 52 rows. With sqlcmd found on PATH, each row runs
// with its output file quoted, and each report is archived in row order, with its .csv removed
// afterwards.
TEST_F(DatabaseOnWine, ReportsOfTheInstalledVersionReachTheArchive) {
    installConsole("CORVAN47");
    ASSERT_EQ(consoleDatabaseVersion(), 0x47);
    env().set("PATH", savedPath + ";" + standIns);
    // Names a catalog that the program started as sqlcmd treats as missing; the entry checked at
    // the end, second to last, queries it.
    env().set("ZEP_SQLCMD_MISSING", "CORVANPATCH51");
    auto result = runTask();

    const std::vector<const DatabaseQuery*> rows = databaseRowsFor(0x47);
    ASSERT_EQ(rows.size(), 52u);
    const std::vector<std::string> commandLines = recorded();
    // One recorded line per row; if the counts differ, the message lists the entries that carried
    // an error.
    ASSERT_EQ(commandLines.size(), rows.size()) << "queries that gave an error:" << errorsOf(result.get());
    std::vector<std::string> expectedEntries;
    const TiXmlElement* child = result->FirstChildElement();
    // Walks the rows and the result's children in step; ASSERT_NE stops the test before a missing
    // child is used.
    for (size_t i = 0; i < rows.size(); ++i, child = child->NextSiblingElement()) {
        ASSERT_NE(child, nullptr);
        const std::string path = tempDir + "\\" + rows[i]->outputBaseName + ".csv";
        EXPECT_STREQ(child->Value(), rows[i]->key);
        EXPECT_EQ(attributeOf(child, "Error"), "(none)");
        EXPECT_EQ(attributeOf(child, "OutputFile"), path);
        EXPECT_EQ(attributeOf(child, "ArchiveStatus"), "Archive successful");
        // The quoted path reached sqlcmd as one word, blank and all.
        EXPECT_EQ(commandLines[i], std::string(rows[i]->command) + " -o \"" + path + "\"");
        expectedEntries.push_back(std::string(rows[i]->outputBaseName) + ".csv");
    }
    // No child may follow the last row.
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(filesIn(tempDir), std::vector<std::string>{});

    engine.logsArchive.settle();
    const ZipRead zip = readZip(outputDir + "\\logs.zip");
    ASSERT_TRUE(zip.ok());
    std::vector<std::string> entries;
    // Entry names may carry a folder with either slash; only the last part is compared. With no
    // slash, find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    for (const ZipEntryRead& e : zip.entries) entries.push_back(e.name.substr(e.name.find_last_of("\\/") + 1));
    EXPECT_EQ(entries, expectedEntries);
    const ZipEntryRead& first = zip.entries.front();
    // The first report holds the catalog name and the query text as quoted CSV fields.
    EXPECT_NE(first.data.find("\"CORVAN47\",\"select count(*) as TotalNumberOfOBQErrorsFromErrors"), std::string::npos)
        << first.data;
    // A database that does not exist: its message is archived in place of the report.
    const ZipEntryRead& missing = zip.entries[rows.size() - 2];
    EXPECT_NE(missing.data.find("Cannot open database \"CORVANPATCH51\""), std::string::npos) << missing.data;
}

// Without a connection value, version 0 selects 21 rows. PATH is not extended here, so each row
// fails to start with error 2, and archiving its absent output fails the same way.
TEST_F(DatabaseOnWine, WithoutConsoleOrSqlcmd) {
    shell(std::string("reg delete \"") + kToolsKey + "\" /reg:32 /f");
    ASSERT_EQ(consoleDatabaseVersion(), 0);

    // No sqlcmd anywhere on the search path: Wine has none.
    auto result = runTask();
    const std::vector<const DatabaseQuery*> rows = databaseRowsFor(0);
    size_t children = 0;
    // children counts the elements seen; ASSERT_LT stops the test before rows is indexed past its
    // end.
    for (const TiXmlElement* c = result->FirstChildElement(); c; c = c->NextSiblingElement(), ++children) {
        ASSERT_LT(children, rows.size());
        EXPECT_STREQ(c->Value(), rows[children]->key);
        // rfind(prefix, 0) == 0 tests that the text starts with the prefix.
        EXPECT_EQ(attributeOf(c, "Error").rfind("Could not create child process sqlcmd: error 2: ", 0), 0u) << attributeOf(c, "Error");
        EXPECT_EQ(attributeOf(c, "ArchiveStatus").rfind("Failed to archive output file (error 2: ", 0), 0u)
            << attributeOf(c, "ArchiveStatus");
    }
    EXPECT_EQ(children, 21u);
    EXPECT_TRUE(engine.archivedFiles.empty());
    EXPECT_EQ(filesIn(tempDir), std::vector<std::string>{});
}

}  // namespace
