// Task rows run end to end on the real system: commands Wine lacks are stand-ins
// (runner_record.exe under the command's name, in a folder on PATH) that record the command
// line they were started with; commands Wine has run for real.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/tasks/command_runner.h"
#include "engine/tasks/settings.h"
#include "platform/platform.h"
#include "support/sim_test.h"
#include "support/wine_system.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

// Copies the recording program under five command names into a folder added at the end of PATH, so
// each of these names runs it unless an earlier PATH folder holds a program of that name.
class DispatcherOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        shell("mkdir \"" + standIns + "\" \"" + outputDir + "\"");
        // The ASSERT inside the loop ends SetUp at the first copy that fails.
        for (const char* name : {"route.exe", "sqlcmd.exe", "nslookup.exe", "gpresult.exe", "ServerManagerCmd.exe"})
            ASSERT_TRUE(copyFile(binFolder() + "runner_record.exe", standIns + "\\" + name));
        env().get("PATH", savedPath);
        env().set("PATH", savedPath + ";" + standIns);
        env().set("ZEP_RECORD", record);
        ASSERT_TRUE(engine.logsArchive.open(outputDir + "\\logs.zip"));
    }
    void TearDown() override {
        // The archive is held against deletion while the engine has it.
        engine.logsArchive.letGo();
        env().set("PATH", savedPath);
        shell("rmdir /s /q \"" + base + "\"");
    }

    // Builds a task element that carries only the row name and runs it with the output folder; the
    // caller owns the result.
    std::unique_ptr<TiXmlElement> process(const std::string& name) {
        TiXmlElement task(name);
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, &task, outputDir.c_str()));
    }
    // Deletes the record file after reading it, so each call returns only the commands started
    // since the previous call.
    std::vector<std::string> recorded() {
        std::vector<std::string> lines;
        std::istringstream in(readAll(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::remove(record.c_str());
        return lines;
    }

    // The blanks in these names check that paths reach the commands quoted as one word.
    const std::string base = getTempFolder() + "zep dispatcher " + std::to_string(std::rand());
    const std::string standIns = base + "\\stand ins";
    const std::string outputDir = base + "\\out dir";
    const std::string record = base + "\\record.txt";
    std::string savedPath;
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

TEST_F(DispatcherOnWine, RowsOfEachKindStartTheirCommandLines) {
    auto route = process("RouteTable");
    EXPECT_EQ(recorded(), std::vector<std::string>{"route print"});
    // The recording program's printed line comes back as the row's text, which shows that element
    // mode gathered the output.
    EXPECT_EQ(lineTexts(route.get()), std::vector<std::string>{"recorded: route print"});

    auto sql = process("sql-ver");
    EXPECT_EQ(recorded(), std::vector<std::string>{"sqlcmd.exe -E -S .\\CORVAN -Q \"SELECT @@VERSION GO\" -y 0 -h -1"});
    // A row whose output goes to a file reports in a child named after the row.
    const TiXmlElement* child = sql->FirstChildElement("sql-ver");
    EXPECT_EQ(attributeOf(child, "Success"), "Command output archived");
    EXPECT_EQ(attributeOf(child, "OutputFile"), outputDir + "\\ZEP-DB-CORVAN-VER.txt");
    // FF FE at the start marks the file as UTF-16 little-endian.
    EXPECT_EQ(readAll(outputDir + "\\ZEP-DB-CORVAN-VER.txt").substr(0, 2), "\xFF\xFE");

    auto lookups = process("nslookup");
    // The nslookup row starts two commands, one per host in the settings, in this order.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"nslookup " + taskSettings().publicWebHost,
                                                    "nslookup " + taskSettings().furtherHost}));

    // Self-writing rows: the stand-in writes the quoted path, blanks in the folder included.
    auto gp = process("GroupPolicyHTML");
    EXPECT_EQ(recorded(),
              std::vector<std::string>{"gpresult /f /h \"" + outputDir + "\\ZEP-Sysinfo-GroupPolicy.html\""});
    EXPECT_EQ(attributeOf(gp.get(), "Success"), "Command output archived");
    auto features = process("ServerManagerCmd");
    EXPECT_EQ(recorded(), std::vector<std::string>{"ServerManagerCmd.exe -query \"" + outputDir +
                                                   "\\ZEP-Sysinfo-2K8ServerFeatures.xml\""});
    // This row reports on Status, not Success.
    EXPECT_EQ(attributeOf(features.get(), "Status"), "Command output archived");
    EXPECT_EQ(attributeOf(features.get(), "OutputFile"), outputDir + "\\ZEP-Sysinfo-2K8ServerFeatures.xml");
}

TEST_F(DispatcherOnWine, CommandsWineHas) {
    auto assoc = process("assoc");
    const TiXmlElement* child = assoc->FirstChildElement("assoc");
    EXPECT_EQ(attributeOf(child, "Success"), "Command output archived");
    EXPECT_EQ(readAll(outputDir + "\\ZEP-Sysinfo-FileAssoc.txt").substr(0, 2), "\xFF\xFE");
    // Exactly one file is archived: the assoc output.
    EXPECT_EQ(engine.archivedFiles, std::vector<std::string>{outputDir + "\\ZEP-Sysinfo-FileAssoc.txt"});

    auto ipconfig = process("IpConfig");
    EXPECT_EQ(attributeOf(ipconfig.get(), "Error"), "(none)");
    // IpConfig gathers its output as lines in the element, with no file.
    EXPECT_FALSE(lineTexts(ipconfig.get()).empty());
}

// Run twice: here, and by the test below in a copy of this program that Wine presents as
// Windows 98 (ZEP_EXPECT_WINDOWS_98=1).
TEST(DispatcherGuardOnWine, ServicesFollowsTheWindowsVersion) {
    // Only "1" counts. An unset variable or any other value means the test expects a version other
    // than Windows 98.
    const char* expect98 = std::getenv("ZEP_EXPECT_WINDOWS_98");
    const bool windows98 = expect98 && std::string(expect98) == "1";
    // Checks that the process sees the version its launcher arranged before the row's answer is
    // judged.
    ASSERT_EQ(isWindows9x(), windows98);
    Cdiagcore engine("C:\\zepconfig.xml");
    TiXmlElement task("Services");
    // The output folder is null here.
    std::unique_ptr<TiXmlElement> r(CdiagcoreTest::processTask(engine, &task, nullptr));
    EXPECT_STREQ(r->Value(), "Services");
    EXPECT_EQ(attributeOf(r.get(), "Error"), windows98 ? "This is not supported on Windows 95, 98 or ME." : "(none)");
}

// Copies this program under a random name and adds a Windows 98 version setting for that name
// under the AppDefaults key. It then runs only the test above in the copy, which inherits
// ZEP_EXPECT_WINDOWS_98=1.
TEST(DispatcherGuardOnWine, ServicesIsRefusedUnderWindows98) {
    const std::string name = "zep_w98_" + std::to_string(std::rand()) + ".exe";
    std::string exe;
    ASSERT_TRUE(sys().mainModulePath(exe));
    const std::string copy = getTempFolder() + name;
    ASSERT_TRUE(copyFile(exe, copy));
    const std::string key = "HKCU\\Software\\Wine\\AppDefaults\\" + name;
    // The key name must match the copy's file name, so the setting affects only the copy.
    shell("reg add \"" + key + "\" /v Version /d win98 /f");
    env().set("ZEP_EXPECT_WINDOWS_98", "1");
    // The whole command line is wrapped in one more pair of quotes around the quoted program path,
    // and only the version test runs in the copy.
    const std::vector<std::string> out =
        shell("\"\"" + copy + "\" --gtest_filter=DispatcherGuardOnWine.ServicesFollowsTheWindowsVersion\"");
    // Set back to "0" rather than cleared; the test above treats anything but "1" as not Windows
    // 98.
    env().set("ZEP_EXPECT_WINDOWS_98", "0");
    shell("reg delete \"" + key + "\" /f");
    std::remove(copy.c_str());
    bool passed = false;
    // The copy passed if any line of its output holds the summary for one passed test.
    for (const std::string& line : out) passed = passed || line.find("[  PASSED  ] 1 test") != std::string::npos;
    EXPECT_TRUE(passed) << "output of the copy:\n" << [&] {
        std::string all;
        for (const std::string& line : out) all += line + "\n";
        return all;
    }();
}

}  // namespace
