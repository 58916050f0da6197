// The task dispatcher: names, the platform guard and rows of every kind through scripted
// commands. Expected command lines and file names are written out here in full.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <vector>

#include "engine/tasks/settings.h"
#include "support/output_lines.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/xml_test.h"

using namespace zep;
using zep::sim::Recorded;
using zep::sim::SimPlatform;

namespace {

// Names of e's direct child elements in document order; text children are skipped.
std::vector<std::string> childNames(const TiXmlElement* e) {
    std::vector<std::string> names;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) names.push_back(c->Value());
    return names;
}

// The output lines an element holds, as outputLines reads them.
std::vector<std::string> lineTexts(const TiXmlElement* e) { return outputLines(e); }

// Runs task elements through a Cdiagcore engine on a simulated Windows system, with the logs
// archive already open.
class DispatcherTest : public SimTest {
protected:
    // The recorded system defaults to Recorded::Win7SP1; Windows98DispatcherTest passes another.
    explicit DispatcherTest(Recorded system = Recorded::Win7SP1) : SimTest(system) {}

    // Installs qzip, puts a file in the log folder, then opens logs.zip there; the ASSERT ends the
    // test if the archive cannot be opened.
    void SetUp() override {
        installQzip(sim);
        sim.writeFile(logDir + "\\keep", "");
        ASSERT_TRUE(engine.logsArchive.open(logDir + "\\logs.zip"));
    }

    // A command in the system folder that prints its own command line.
    void command(const std::string& fileName) {
        // The MZ file gives the command a place in the system folder; what runs is the program
        // registered below.
        sim.writeFile(sim.system.systemDirectory + "\\" + fileName, "MZ");
        // Programs are keyed by the lower-cased name before the first dot, so Netstat.exe and
        // netstat.exe both map to netstat.
        std::string key = fileName.substr(0, fileName.find('.'));
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        sim.programs[key] = [](SimPlatform::ChildContext& c) { c.write("ran: " + c.commandLine + "\r\n"); };
    }

    // dir is the output folder passed to the engine; the unique_ptr owns the returned reply
    // element.
    std::unique_ptr<TiXmlElement> process(const std::string& xml, const char* dir = "C:\\Zep Logs") {
        auto task = element(xml);
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, task.get(), dir));
    }

    // Command lines of every process started since sim.started was last cleared.
    std::vector<std::string> commandLines() {
        std::vector<std::string> lines;
        for (const auto& c : sim.started) lines.push_back(c.commandLine);
        return lines;
    }

    const std::string logDir = "C:\\Zep Logs";
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

// Matching is case-sensitive: lower-case os, both netstat spellings, Tasklist and Unknown take the
// unrecognised path, which echoes the element with its attributes, child and text and appends an
// Error attribute last.
TEST_F(DispatcherTest, NamesAreComparedExactly) {
    for (const char* name : {"os", "Netstat", "NETSTAT", "Tasklist", "Unknown"}) {
        auto r = process(std::string("<") + name + " path=\"x\" b=\"2\"><inner a=\"1\"/>text</" + name + ">");
        EXPECT_STREQ(r->Value(), name);
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        r->Accept(&printer);
        EXPECT_EQ(printer.Str(), std::string("<") + name +
                                     " path=\"x\" b=\"2\" Error=\"Unrecognised XML node.\"><inner a=\"1\" />text</" +
                                     name + ">");
    }
    // No unrecognised name may start a process.
    EXPECT_TRUE(sim.started.empty());
    auto os = process("<OS/>");
    EXPECT_STREQ(os->Value(), "OS");
    // Proc is answered under another element name, ProcessInfo, while OS and EnvVars keep theirs.
    EXPECT_STREQ(process("<Proc/>")->Value(), "ProcessInfo");
    EXPECT_STREQ(process("<EnvVars/>")->Value(), "EnvVars");
}

// Each element-mode task runs one command line; the reply keeps the task name, has ExitCode as its
// only attribute so the incoming one is dropped, and carries the command's output lines.
TEST_F(DispatcherTest, ElementModeRowsRunTheirCommandLines) {
    for (const char* file : {"net.exe", "netstat.exe", "ipconfig.exe", "route.exe", "gpresult.exe", "nbtstat.exe"})
        command(file);
    struct Case {
        const char* task;
        const char* commandLine;
    } cases[] = {
        {"Services", "net start"},      {"GroupPolicy", "gpresult /Z"}, {"NetStat", "netstat -ban"},
        {"Bios", "nbtstat -n"},         {"IpConfig", "ipconfig /all"},  {"RouteTable", "route print"},
        {"NetShares", "net share"},
    };
    for (const Case& c : cases) {
        // Cleared per case so commandLines holds only this task's run.
        sim.started.clear();
        auto r = process(std::string("<") + c.task + " ignored=\"1\"/>");
        EXPECT_STREQ(r->Value(), c.task);
        ASSERT_NE(r->FirstAttribute(), nullptr) << c.task;
        EXPECT_STREQ(r->FirstAttribute()->Name(), "ExitCode") << c.task;
        EXPECT_EQ(r->FirstAttribute()->Next(), nullptr) << c.task;
        EXPECT_EQ(commandLines(), std::vector<std::string>{c.commandLine});
        EXPECT_EQ(lineTexts(r.get()), std::vector<std::string>{std::string("ran: ") + c.commandLine});
    }
}

// Ten cacls runs, one per child, in the listed order.
TEST_F(DispatcherTest, NtfsSecurityHasTenChildrenInOrder) {
    command("cacls.exe");
    auto r = process("<ntfs-security/>");
    EXPECT_EQ(childNames(r.get()),
              (std::vector<std::string>{"SYSTEMDRIVE", "Corvan", "x86Corvan", "x86CorvanAU", "x86CorvanAV", "TEMP",
                                        "WINDIR", "System32", "WINDIRTemp", "ALLUSERSPROFILE"}));
    const std::vector<std::string> lines = commandLines();
    ASSERT_EQ(lines.size(), 10u);
    // Compared exactly, including the trailing space after /C on some lines and the backslash
    // before the closing quote on the fifth; the recorded 64-bit system puts the paths under
    // Program Files (x86).
    EXPECT_EQ(lines[0], "cacls \"C:\\.\" /C");
    EXPECT_EQ(lines[1], "cacls \"C:\\Program Files (x86)\\Corvan\" /C ");
    EXPECT_EQ(lines[4], "cacls \"C:\\Program Files (x86)\\Corvan\\Corvan Anti-Virus\\\" /C");
    EXPECT_EQ(lines[9], "cacls \"C:\\ProgramData\" /C ");
    EXPECT_EQ(lineTexts(r->FirstChildElement("WINDIR")), std::vector<std::string>{"ran: cacls \"C:\\Windows\" /C"});
}

// File-mode tasks archive each command's output in its own file; a task with two commands gets two
// children of its own name.
TEST_F(DispatcherTest, FileModeRowsArchiveOneFilePerCommand) {
    for (const char* file : {"tasklist.exe", "Netstat.exe", "sqlcmd.exe", "nslookup.exe"}) command(file);
    // cmd answers with one association line, so assoc has output to archive.
    sim.programs["cmd"] = [](SimPlatform::ChildContext& c) { c.write(".txt=txtfile\r\n"); };
    // The second nslookup command uses furtherHost, and its file name uses furtherHostShortName.
    taskSettings().furtherHost = "mirror.example";
    taskSettings().furtherHostShortName = "Mirror";
    struct Case {
        const char* task;
        std::vector<std::string> children;
        std::vector<std::string> commandLines;
        std::vector<std::string> files;
    } cases[] = {
        {"tasklist", {"tasklist"}, {"tasklist /FO CSV"}, {"ZEP-Sysinfo-Tasklist.csv"}},
        {"assoc", {"assoc"}, {"/c assoc"}, {"ZEP-Sysinfo-FileAssoc.txt"}},
        {"sql-ver",
         {"sql-ver"},
         {"sqlcmd.exe -E -S .\\CORVAN -Q \"SELECT @@VERSION GO\" -y 0 -h -1"},
         {"ZEP-DB-CORVAN-VER.txt"}},
        {"netstat-mal",
         {"netstat-mal", "netstat-mal"},
         {"Netstat -oan", "Netstat -r"},
         {"ZEP-Sysinfo-NetStatBios.txt", "ZEP-Sysinfo-NetStatWins.txt"}},
        {"nslookup",
         {"nslookup", "nslookup"},
         {"nslookup www.corvan.example", "nslookup mirror.example"},
         {"ZEP-Sysinfo-NSLOOKUP-Corvan.txt", "ZEP-Sysinfo-Nslookup-Mirror.txt"}},
    };
    for (const Case& c : cases) {
        sim.started.clear();
        auto r = process(std::string("<") + c.task + "/>");
        EXPECT_STREQ(r->Value(), c.task);
        EXPECT_EQ(childNames(r.get()), c.children);
        EXPECT_EQ(commandLines(), c.commandLines);
        size_t i = 0;
        for (const TiXmlElement* child = r->FirstChildElement(); child; child = child->NextSiblingElement(), ++i) {
            EXPECT_EQ(attributeOf(child, "Success"), "Command output archived");
            EXPECT_EQ(attributeOf(child, "OutputFile"), logDir + "\\" + c.files[i]);
            // Each archived file starts with FF FE, the UTF-16 little-endian byte order mark.
            EXPECT_EQ(sim.readFile(logDir + "\\" + c.files[i]).substr(0, 2), "\xFF\xFE");
        }
    }
    // The last process started is nslookup, by its full path in the system folder; the empty check
    // keeps back() off an empty list.
    EXPECT_EQ(sim.started.empty() ? "" : sim.started.back().applicationName,
              sim.system.systemDirectory + "\\nslookup.exe");
    // Restores the defaults so later tests do not see the host set above.
    taskSettings() = TaskSettings();
}

TEST_F(DispatcherTest, SeveralCommandsKeepEveryOutcome) {
    // Groups that do not exist: the command prints its error on the shared pipe, so every
    // command still has a file to archive.
    command("net.exe");
    auto groups = process("<net-group/>");
    const std::vector<std::string> names = childNames(groups.get());
    // Eleven commands, each with its own child, from AllGroups to Administrators, whose file is
    // named after the group.
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "AllGroups");
    EXPECT_EQ(names[1], "CorvanConsoleAdministrators");
    EXPECT_EQ(names.back(), "Administrators");
    EXPECT_EQ(commandLines()[1], "net localgroup \"Corvan Console Administrators\"");
    EXPECT_EQ(attributeOf(groups->LastChild()->ToElement(), "OutputFile"),
              logDir + "\\ZEP-Sysinfo-Groups-Administrators.txt");

    // One command that fails does not stop the others.
    sim.started.clear();
    // This cmd prints nothing for the dll query only, so one of the three wmic commands leaves an
    // empty pipe.
    sim.programs["cmd"] = [](SimPlatform::ChildContext& c) {
        if (c.commandLine.find("Extension='dll'") == std::string::npos) c.write("files\r\n");
    };
    auto mal = process("<wmic-mal/>");
    EXPECT_EQ(childNames(mal.get()), (std::vector<std::string>{"wmic-mal-exe", "wmic-mal-win_dll", "wmic-mal-win_sys"}));
    // The first query holds 46 spaces inside its WHERE clause, rebuilt here with std::string(46, '
    // ').
    EXPECT_EQ(commandLines()[0],
              "/c wmic DATAFILE WHERE \"PATH='\\\\' AND Extension='exe' OR PATH='\\\\windows\\\\' AND" +
                  std::string(46, ' ') +
                  "Extension='exe' OR PATH='\\\\windows\\\\system32\\\\' AND Extension='exe'\" GET  < NUL");
    const TiXmlElement* dll = mal->FirstChildElement("wmic-mal-win_dll");
    // The silent command reports Error with Success left as (none), and the command after it is
    // still archived.
    EXPECT_EQ(attributeOf(dll, "Error"), "Child pipe was empty");
    EXPECT_EQ(attributeOf(dll, "Success"), "(none)");
    EXPECT_EQ(attributeOf(mal->FirstChildElement("wmic-mal-win_sys"), "Success"), "Command output archived");
}

TEST_F(DispatcherTest, SelfWritingRowsArchiveTheFileTheCommandWrote) {
    // The stand-ins write the quoted path at the end of their command line.
    auto writer = [](SimPlatform::ChildContext& c) {
        // Writes the file named between the first quote and the last character, so the command
        // line must end with the closing quote, e.g. gpresult /f /h "C:\Zep
        // Logs\ZEP-Sysinfo-GroupPolicy.html" writes that html path.
        const size_t open = c.commandLine.find('"');
        c.sim->writeFile(c.commandLine.substr(open + 1, c.commandLine.size() - open - 2), "report");
        c.write("written\r\n");
    };
    for (const char* file : {"gpresult.exe", "ServerManagerCmd.exe"}) {
        sim.writeFile(sim.system.systemDirectory + "\\" + file, "MZ");
    }
    sim.programs["gpresult"] = writer;
    sim.programs["servermanagercmd"] = writer;
    // msinfo32 is found by its registry Path, so no file is put for it in the system folder.
    sim.programs["msinfo32"] = writer;
    sim.setString(RegView::View64, "HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo", "Path",
                  "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe");
    // isWow64 is set here but not in SelfWritingFailures, where a key in the 64-bit view alone is
    // not found.
    engine.isWow64 = true;
    struct Case {
        const char* task;
        std::string commandLine;
        const char* outcome;
        std::string file;
    } cases[] = {
        {"GroupPolicyHTML", "gpresult /f /h \"C:\\Zep Logs\\ZEP-Sysinfo-GroupPolicy.html\"", "Success",
         "C:\\Zep Logs\\ZEP-Sysinfo-GroupPolicy.html"},
        {"msinfo", "/c /nfo \"C:\\Zep Logs\\ZEP-Sysinfo-Msinfo32.nfo\"", "Status",
         "C:\\Zep Logs\\ZEP-Sysinfo-Msinfo32.nfo"},
        {"ServerManagerCmd", "ServerManagerCmd.exe -query \"C:\\Zep Logs\\ZEP-Sysinfo-2K8ServerFeatures.xml\"",
         "Status", "C:\\Zep Logs\\ZEP-Sysinfo-2K8ServerFeatures.xml"},
    };
    for (const Case& c : cases) {
        sim.started.clear();
        auto r = process(std::string("<") + c.task + "/>");
        EXPECT_EQ(commandLines(), std::vector<std::string>{c.commandLine});
        EXPECT_EQ(childNames(r.get()), std::vector<std::string>{"br"});
        EXPECT_EQ(lineTexts(r->FirstChildElement("br")), std::vector<std::string>{"written"});
        // GroupPolicyHTML reports archiving under Success, the other two under Status.
        EXPECT_EQ(attributeOf(r.get(), c.outcome), "Command output archived") << c.task;
        EXPECT_EQ(attributeOf(r.get(), "OutputFile"), c.file);
        // Each written file is recorded both as a temporary file and as archived.
        EXPECT_EQ(engine.tempFiles.back(), c.file);
        EXPECT_EQ(engine.archivedFiles.back(), c.file);
    }
    // Only the last case's start remains, as the list is cleared per case.
    EXPECT_EQ(sim.started.size(), 1u);
    sim.started.clear();
    // The process started for msinfo is the exe named by the registry Path.
    process("<msinfo/>");
    ASSERT_EQ(sim.started.size(), 1u);
    EXPECT_EQ(sim.started[0].applicationName, "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe");
}

TEST_F(DispatcherTest, SelfWritingFailures) {
    command("gpresult.exe");  // prints but writes no file
    auto gp = process("<GroupPolicyHTML/>");
    // Archiving the missing file fails with system error 2 and Success stays (none); the printed
    // line is kept and no temporary file is recorded.
    EXPECT_EQ(attributeOf(gp.get(), "Error"), "Failed to archive (error 2: The system cannot find the file specified.)");
    EXPECT_EQ(attributeOf(gp.get(), "Success"), "(none)");
    EXPECT_EQ(lineTexts(gp->FirstChildElement("br")).size(), 1u);
    EXPECT_TRUE(engine.tempFiles.empty());

    // The recorded 64-bit system has the key in the 64-bit view only.
    const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo";
    // Without isWow64 the lookup finds no key, so nothing runs and no child is added.
    auto noKey = process("<msinfo/>");
    EXPECT_EQ(attributeOf(noKey.get(), "Error"), "Could not find MSInfo32");
    EXPECT_EQ(noKey->FirstChild(), nullptr);

    // A key with no Path and a Path of 261 bytes give the same error.
    sim.addKey(RegView::Own, key);
    EXPECT_EQ(attributeOf(process("<msinfo/>").get(), "Error"), "MSInfo32 Path not found");
    sim.setString(RegView::Own, key, "Path", "C:\\" + std::string(257, 'p'));  // 261 bytes with its NUL
    EXPECT_EQ(attributeOf(process("<msinfo/>").get(), "Error"), "MSInfo32 Path not found");
    // Only gpresult started; no msinfo attempt started a process.
    EXPECT_EQ(sim.started.size(), 1u);
}

class Windows98DispatcherTest : public DispatcherTest {
protected:
    Windows98DispatcherTest() : DispatcherTest(Recorded::Win98SE) {}
};

// On the recorded Windows 98 system the three guarded tasks keep their attributes, get an Error
// and start nothing, while NetStat is not guarded and runs.
TEST_F(Windows98DispatcherTest, GuardedRowsAreRefused) {
    for (const char* file : {"net.exe", "nbtstat.exe", "netstat.exe"}) command(file);
    for (const char* task : {"Services", "Bios", "NetShares"}) {
        auto r = process(std::string("<") + task + " a=\"1\"/>");
        EXPECT_STREQ(r->Value(), task);
        EXPECT_EQ(attributeOf(r.get(), "a"), "1");
        EXPECT_EQ(attributeOf(r.get(), "Error"), "This is not supported on Windows 95, 98 or ME.");
    }
    EXPECT_TRUE(sim.started.empty());
    auto netstat = process("<NetStat/>");
    EXPECT_EQ(commandLines(), std::vector<std::string>{"netstat -ban"});
}

}  // namespace
