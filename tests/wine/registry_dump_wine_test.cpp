// Registry dumps of keys seeded with reg.exe, compared byte for byte with the lines the dump
// must hold; both registry views of one key; event-log backups, which Wine only pretends to make.
#include <gtest/gtest.h>
#include <process.h>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/tasks/command_runner.h"
#include "platform/platform.h"
#include "support/sim_test.h"
#include "support/wine_system.h"
#include "support/wait_until.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

// Runs reg.exe (no command processor in between, so markup characters reach it unchanged).
void reg(const std::string& arguments) {
    // The result element is owned here and freed when the helper returns. The only thing read from
    // it is the Error attribute.
    std::unique_ptr<TiXmlElement> out(runCommand(nullptr, ("reg " + arguments).c_str(), "out", nullptr, kNeverStopped));
    // A fatal assertion inside a void helper returns only from the helper, so the calling test
    // goes on after a failed reg.exe run. The arguments are printed to show which call failed.
    ASSERT_EQ(attributeOf(out.get(), "Error"), "(none)") << arguments;
}

// Every line, the last included, ends with \r\n. For example, {"a","b"} gives "a\r\nb\r\n", and an
// empty list gives an empty string.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Each test gets a fresh engine, its own output folder and archive, and registry key names tied to
// the process id.
class RegistryDumpOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is quoted because the folder name contains spaces.
        shell("mkdir \"" + outputDir + "\"");
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(engine.logsArchive.open(outputDir + "\\logs.zip"));
        // The system's answer is copied into the engine, and BothViewsOfOneKey depends on it.
        engine.isWow64 = sys().isWow64();
    }
    void TearDown() override {
        // The archive is held against deletion while the engine has it.
        engine.logsArchive.letGo();
        // /f stops reg.exe from asking for confirmation. The reg helper requires this deletion to
        // succeed.
        reg("delete " + userKey + " /f");
        // Only some tests made the machine key: its deletion may fail.
        for (const char* view : {"/reg:32", "/reg:64"})
            std::unique_ptr<TiXmlElement>(runCommand(nullptr, ("reg delete " + machineKey + " /f " + view).c_str(),
                                                     "out", nullptr, kNeverStopped));
        // This runs after letGo, because the archive inside the folder cannot be deleted while the
        // engine holds it.
        shell("rmdir /s /q \"" + outputDir + "\"");
    }

    // This builds a CollectReg task for one key or value path and runs it against the fixture's
    // engine, writing into outputDir. The caller owns the returned result.
    std::unique_ptr<TiXmlElement> dump(const std::string& key) {
        TiXmlElement task("CollectReg");
        task.SetAttribute("reg", key);
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, &task, outputDir.c_str()));
    }

    // The whole file of a dump written by one task alone.
    std::string fileOf(const std::vector<std::string>& passes) {
        // The declaration uses the engine's own encoding, so the expected text matches whatever
        // the engine writes.
        std::vector<std::string> lines = {"<?xml version=\"1.0\" encoding=\"" + engine.xmlEncoding + "\" ?>", "<zeplog>",
                                          "<Section>"};
        // The given lines go between the Section tags, in order.
        lines.insert(lines.end(), passes.begin(), passes.end());
        lines.push_back("</Section>");
        lines.push_back("</zeplog>");
        return crlf(lines);
    }

    // Members are initialised in declaration order, so name must stay above userKey and
    // machineKey. The process id keeps concurrent test processes on separate keys.
    const std::string name = "ZepDumpTest" + std::to_string(_getpid());
    const std::string userKey = "HKEY_CURRENT_USER\\Software\\" + name;
    const std::string machineKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name;
    // The name contains spaces, which is why every shell and reg command quotes this path.
    const std::string outputDir = getTempFolder() + "zep registry " + std::to_string(_getpid());
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

// Each value type gets its own entry, plus a default value, a name with a tab in it and two levels
// of subkeys, so a single dump exercises every formatting rule checked below.
TEST_F(RegistryDumpOnWine, EveryTypeAndNestedSubkeys) {
    // /ve sets the key's default value, which appears with an empty Name. Its markup characters
    // reach reg.exe unchanged, so the expected Data shows them escaped as &amp;, &lt;, &gt; and
    // &apos;.
    reg("add " + userKey + " /ve /d \"AT&T <b>'x'\" /f");
    // The hex string dead01 is dumped as one two-digit group per byte, each followed by a space,
    // giving "de ad 01 " with a trailing space.
    reg("add " + userKey + " /v Binary /t REG_BINARY /d dead01 /f");
    // A DWORD is dumped as eight hex digits, so 1 becomes 00000001. A QWORD is dumped as sixteen,
    // so 2 becomes 0000000000000002.
    reg("add " + userKey + " /v Dword /t REG_DWORD /d 1 /f");
    reg("add " + userKey + " /v Empty /t REG_SZ /d \"\" /f");
    // The command runner expands defined variables only: this one reaches reg.exe as written.
    reg("add " + userKey + " /v Expand /t REG_EXPAND_SZ /d \"%ZepUndefined%\\x\" /f");
    // The \0 separators make three strings, which the dump joins with "; " as "a; b; c".
    reg("add " + userKey + " /v Multi /t REG_MULTI_SZ /d a\\0b\\0c /f");
    reg("add " + userKey + " /v Qword /t REG_QWORD /d 2 /f");
    // The C++ escape \t puts a real tab into the value name, and the dump writes it as %09.
    reg("add " + userKey + " /v \"Tab\tName\" /d \"x\" /f");
    reg("add " + userKey + "\\Alpha /v Mid /d mid /f");
    reg("add " + userKey + "\\Alpha\\Deep /v Leaf /d leaf /f");
    // This implicitly creates Beta with no values of its own, so Beta's Key line carries only
    // SubKeyCount. Leaf keys such as Deep and Gamma carry only ValueCount, with a space left
    // before the closing bracket.
    reg("add " + userKey + "\\Beta\\Gamma /v x /d y /f");

    auto r = dump(userKey);
    // The file name abbreviates the root and turns backslashes into dashes. For example,
    // HKEY_CURRENT_USER\Software\ZepDumpTest42 becomes REG-HKCU-Software-ZepDumpTest42.xml.
    const std::string path = outputDir + "\\REG-HKCU-Software-" + name + ".xml";
    EXPECT_EQ(attributeOf(r.get(), "Name"), userKey);
    EXPECT_EQ(attributeOf(r.get(), "OutputFile"), path);
    EXPECT_EQ(attributeOf(r.get(), "Success"), "Registry data archived");
    // The root key reports ValueCount 8 (the default value plus seven named values) and
    // SubKeyCount 2 (Alpha and Beta). Each parent is written before its subkeys, and Alpha's whole
    // branch comes before Beta's.
    EXPECT_EQ(readAll(path),
              fileOf({
                  "<CollectReg Name=\"" + userKey + "\">",
                  "  <Key Name=\"" + userKey + "\" ValueCount=\"8\" SubKeyCount=\"2\">",
                  "    <Value Name=\"\" Type=\"REG_SZ\" Data=\"AT&amp;T &lt;b&gt;&apos;x&apos;\" />",
                  "    <Value Name=\"Binary\" Type=\"REG_BINARY\" Data=\"de ad 01 \" />",
                  "    <Value Name=\"Dword\" Type=\"REG_DWORD\" Data=\"00000001\" />",
                  "    <Value Name=\"Empty\" Type=\"REG_SZ\" Data=\"\" />",
                  "    <Value Name=\"Expand\" Type=\"REG_EXPAND_SZ\" Data=\"%ZepUndefined%\\x\" />",
                  "    <Value Name=\"Multi\" Type=\"REG_MULTI_SZ\" Data=\"a; b; c\" />",
                  "    <Value Name=\"Qword\" Type=\"REG_QWORD\" Data=\"0000000000000002\" />",
                  "    <Value Name=\"Tab%09Name\" Type=\"REG_SZ\" Data=\"x\" />",
                  "  </Key>",
                  "  <Key Name=\"" + userKey + "\\Alpha\" ValueCount=\"1\" SubKeyCount=\"1\">",
                  "    <Value Name=\"Mid\" Type=\"REG_SZ\" Data=\"mid\" />",
                  "  </Key>",
                  "  <Key Name=\"" + userKey + "\\Alpha\\Deep\" ValueCount=\"1\" >",
                  "    <Value Name=\"Leaf\" Type=\"REG_SZ\" Data=\"leaf\" />",
                  "  </Key>",
                  "  <Key Name=\"" + userKey + "\\Beta\" SubKeyCount=\"1\">",
                  "  </Key>",
                  "  <Key Name=\"" + userKey + "\\Beta\\Gamma\" ValueCount=\"1\" >",
                  "    <Value Name=\"x\" Type=\"REG_SZ\" Data=\"y\" />",
                  "  </Key>",
                  "</CollectReg>",
              }));
}

TEST_F(RegistryDumpOnWine, KeyOfTwelveThousandValues) {
    // One import instead of 12000 runs of reg.exe.
    const std::string regFile = outputDir + "\\many.reg";
    {
        // Binary mode keeps the explicit \r\n pairs from being translated on write.
        std::ofstream out(regFile, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\r\n\r\n[" << userKey << "\\Many]\r\n";
        char valueName[16];
        for (int i = 0; i < 12000; ++i) {
            // The %05d format gives fixed-width names v00000 through v11999, seven bytes with the
            // terminator, which fits in the 16-byte buffer.
            std::snprintf(valueName, sizeof valueName, "v%05d", i);
            // Odd indices get 00000001 and even ones ffffffff. For example, v00000 is ffffffff and
            // v00001 is 00000001, matching the expected lines built below.
            out << '"' << valueName << "\"=dword:" << (i % 2 ? "00000001" : "ffffffff") << "\r\n";
        }
    }
    // The path is quoted because outputDir contains spaces.
    reg("import \"" + regFile + "\"");

    auto r = dump(userKey + "\\Many");
    // ValueCount still reports all 12000 values. Only the first 10000 are written, and the warning
    // comes before them.
    std::vector<std::string> pass = {
        "<CollectReg Name=\"" + userKey + "\\Many\">",
        "  <Key Name=\"" + userKey + "\\Many\" ValueCount=\"12000\" >",
        "    <Warning>Too many Values requested, only collecting the first 10000 Values</Warning>",
    };
    char line[96];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(line, sizeof line, "    <Value Name=\"v%05d\" Type=\"REG_DWORD\" Data=\"%s\" />", i,
                      i % 2 ? "00000001" : "ffffffff");
        pass.push_back(line);
    }
    pass.push_back("  </Key>");
    pass.push_back("</CollectReg>");
    // Cutting the dump short at 10000 values is not reported as an error.
    EXPECT_EQ(attributeOf(r.get(), "Error"), "(none)");
    // EXPECT_TRUE is used rather than EXPECT_EQ, so a mismatch does not print two strings of about
    // 10000 lines each.
    EXPECT_TRUE(readAll(outputDir + "\\REG-HKCU-Software-" + name + "-Many.xml") == fileOf(pass))
        << "the dump differs from the expected lines";
}

TEST_F(RegistryDumpOnWine, ValuePathsAndAbbreviatedRoots) {
    reg("add " + userKey + " /v Version /d 6.1 /f");
    // Version is a value, not a subkey. Opening it as a key fails with error 2, the empty Key
    // element records that failure, and the value is then written after it at deeper indentation.
    auto value = dump(userKey + "\\Version");
    EXPECT_EQ(attributeOf(value.get(), "OutputFile"), outputDir + "\\REG-HKCU-Software-" + name + "-Version.xml");
    EXPECT_EQ(readAll(outputDir + "\\REG-HKCU-Software-" + name + "-Version.xml"),
              fileOf({
                  "<CollectReg Name=\"" + userKey + "\\Version\">",
                  "  <Key Name=\"" + userKey + "\\Version\" >",
                  "  (failed to open: error 2)",
                  "  </Key>",
                  "    <Value Name=\"Version\" Type=\"REG_SZ\" Data=\"6.1\" />",
                  "</CollectReg>",
              }));

    // The HKLM abbreviation is kept as written, in both the Name and the file name. No machine key
    // exists in this test, so the lookup fails.
    auto abbreviated = dump("HKLM\\Software\\" + name);
    EXPECT_EQ(attributeOf(abbreviated.get(), "Error"), "Key or value not found");
    EXPECT_EQ(attributeOf(abbreviated.get(), "OutputFile"), "(none)");
    // Although the result reports no OutputFile, the file showing "(not found)" is still present
    // in outputDir.
    EXPECT_EQ(readAll(outputDir + "\\REG-HKLM-Software-" + name + ".xml"),
              fileOf({
                  "<CollectReg Name=\"HKLM\\Software\\" + name + "\">",
                  "  <Key Name=\"HKLM\\Software\\" + name + "\" >",
                  "  (not found)",
                  "  </Key>",
                  "</CollectReg>",
              }));
}

TEST_F(RegistryDumpOnWine, BothViewsOfOneKey) {
    ASSERT_TRUE(engine.isWow64) << "the x86_64 build behaves as the 32-bit program on 64-bit Windows";
    // /reg:64 writes to the 64-bit view, and /reg:32 writes the 32-bit view under the same key
    // path, so the two View values differ.
    reg("add " + machineKey + " /v View /d 64-bit /f /reg:64");
    reg("add " + machineKey + " /v View /d own /f /reg:32");
    // One task produces two CollectReg passes. The first is the 64-bit view under the name as
    // given; the second is the 32-bit view, shown under its Wow6432Node path.
    auto r = dump(machineKey);
    const std::string shownOwn = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\" + name;
    EXPECT_EQ(attributeOf(r.get(), "Error"), "(none)");
    // The file name keeps the key's own capitalisation, here SOFTWARE, while the Wow6432Node path
    // is shown with Software.
    EXPECT_EQ(readAll(outputDir + "\\REG-HKLM-SOFTWARE-" + name + ".xml"),
              fileOf({
                  "<CollectReg Name=\"" + machineKey + "\">",
                  "  <Key Name=\"" + machineKey + "\" ValueCount=\"1\" >",
                  "    <Value Name=\"View\" Type=\"REG_SZ\" Data=\"64-bit\" />",
                  "  </Key>",
                  "</CollectReg>",
                  "<CollectReg Name=\"" + shownOwn + "\">",
                  "  <Key Name=\"" + shownOwn + "\" ValueCount=\"1\" >",
                  "    <Value Name=\"View\" Type=\"REG_SZ\" Data=\"own\" />",
                  "  </Key>",
                  "</CollectReg>",
              }));
}

// A stop while a large key is dumped ends the dump at the next key: the file is closed whole
// and says it is incomplete, the result says so too, and the file is not archived.
TEST_F(RegistryDumpOnWine, StopDuringALargeDump) {
    // This is a large existing key that needs no seeding, so the dump takes long enough for a stop
    // to land part way through.
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE";
    const std::string path = outputDir + "\\REG-HKLM-SOFTWARE.xml";
    // This is written by the stopper thread and read only after join, which orders the read after
    // the write.
    std::chrono::steady_clock::time_point stoppedAt;
    // The stop comes once the dump is well under way, however slowly a loaded machine gets there.
    std::thread stopper([&] {
        // Opening at the end makes tellg the file size. While the file does not exist yet, tellg
        // returns -1, which stays below the threshold.
        const auto written = [&] { return std::ifstream(path, std::ios::binary | std::ios::ate).tellg(); };
        // The stop is requested once waitUntil returns, whether the 64 KiB threshold was reached
        // or the 60 seconds ran out.
        waitUntil([&] { return written() >= 64 * 1024; }, std::chrono::seconds(60));
        stoppedAt = std::chrono::steady_clock::now();
        engine.progress.stopRequested = true;
    });
    auto r = dump(key);
    const auto endedAt = std::chrono::steady_clock::now();
    stopper.join();
    // The dump must end within 10 seconds of the stop being raised, which holds only if it checks
    // the flag at key boundaries.
    EXPECT_LT(endedAt - stoppedAt, std::chrono::seconds(10)) << "the dump went on long after the stop";
    EXPECT_EQ(attributeOf(r.get(), "Error"), "The collection was stopped: this registry dump is incomplete.");
    EXPECT_EQ(attributeOf(r.get(), "Success"), "(none)");
    const std::string dumped = readAll(path);
    const std::string end = "<Error>The collection was stopped: this registry dump is incomplete.</Error>\r\n"
                            "</Section>\r\n</zeplog>\r\n";
    // Without this check, the subtraction below would wrap for a short file, and substr would
    // throw std::out_of_range.
    ASSERT_GE(dumped.size(), end.size());
    EXPECT_EQ(dumped.substr(dumped.size() - end.size()), end);
    TiXmlDocument doc;
    doc.Parse(dumped.c_str());
    // The file must parse as XML, which shows that every open element was closed despite the stop.
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc() << " at line " << doc.ErrorRow();
    EXPECT_TRUE(engine.archivedFiles.empty());
}

// Wine's event log service is a stub that reports a backup it never writes: the task fails, also
// after a run that left its backup behind, and no file is left in the temporary folder.
TEST(EventLogOnWine, StubbedBackupFailsAndLeavesNoFile) {
    const std::string source = "ZepTestLog" + std::to_string(_getpid());
    const std::optional<OsVersion> version = readOsVersion();
    ASSERT_TRUE(version);
    // A major version above 5 selects .evtx; 5 or below selects .evt. For example, 6 gives .evtx
    // and 5 gives .evt.
    const std::string path = getTempFolder() + "zep-EventLog-" + source + (version->major > 5 ? ".evtx" : ".evt");
    // This test has no fixture, so it makes and removes its own folder and engine.
    const std::string outputDir = getTempFolder() + "zep eventlog " + std::to_string(_getpid());
    shell("mkdir \"" + outputDir + "\"");
    Cdiagcore engine{"C:\\zepconfig.xml"};
    ASSERT_TRUE(engine.logsArchive.open(outputDir + "\\logs.zip"));
    TiXmlElement task("EventLog");
    task.SetAttribute("source", source);

    std::unique_ptr<TiXmlElement> r(CdiagcoreTest::processTask(engine, &task, outputDir.c_str()));
    // rfind with position 0 is a starts-with test. Only the prefix is compared because the
    // system's text after "error 2: " is not fixed.
    EXPECT_EQ(attributeOf(r.get(), "Error").rfind("Failed to save file to archive. (error 2: ", 0), 0u)
        << attributeOf(r.get(), "Error");
    EXPECT_EQ(attributeOf(r.get(), "source"), source);
    EXPECT_EQ(attributeOf(r.get(), "path"), "(none)");

    // A backup left by an interrupted run is removed before the backup, which the service would
    // otherwise refuse: the task goes as far as without it, and the old file is not archived.
    { std::ofstream(path) << "old"; }
    // Assigning to the unique_ptr frees the first result and takes ownership of the new one.
    r = CdiagcoreTest::processTask(engine, &task, outputDir.c_str());
    EXPECT_EQ(attributeOf(r.get(), "Error").rfind("Failed to save file to archive. (error 2: ", 0), 0u)
        << attributeOf(r.get(), "Error");
    // The stale file was deleted and nothing took its place, since the stubbed backup writes no
    // file.
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_TRUE(engine.archivedFiles.empty());
    // Cleanup here is reached only if no fatal assertion returned from the test earlier.
    shell("rmdir /s /q \"" + outputDir + "\"");
}

}  // namespace
