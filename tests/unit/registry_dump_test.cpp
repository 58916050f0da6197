// Registry dump files: value rendering, key paths and file names, the file's lines byte for
// byte, both registry views, the per-key limits, shared dump files and write failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tinyxml.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log_text.h"
#include "engine/files/registry_dump.h"
#include "engine/files/registry_path.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"
#include "support/zip_reader.h"
#include "support/xml_test.h"

using namespace zep;
using zep::sim::Recorded;

namespace {

// Copies every byte, embedded NULs included, provided the string was built with its length.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The file's lines without their CR LF; a line feed without its carriage return stays visible.
std::vector<std::string> linesOf(const std::string& text) {
    // Splits only on CR LF, so a lone LF stays inside a line, and a final CR LF adds no empty
    // line. For example, "a\r\nb\nc\r\n" gives {"a", "b\nc"}. This keeps a system message's own
    // break visible, as in the enumeration failures.
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// rfind(start, 0) == 0 is the starts-with test; the bool adds 0 or 1.
size_t countStarting(const std::vector<std::string>& lines, const std::string& start) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.rfind(start, 0) == 0;
    return n;
}

// The cases fix each rendering rule. Strings stop at the first NUL or at the end of the data.
// Control characters become %XX and markup is escaped. A multi-string is joined with "; " and ends
// at two NULs in a row, so "a\0\0b" gives "a". Numbers are little-endian, and short data is padded
// with high zero bytes: "\xFF" as a DWORD gives 000000ff. Byte types give two hex digits and a
// space per byte, and an unknown type puts a warning where the type name goes.
TEST(RegistryValueTest, RendersEachTypeAsTheDumpShowsIt) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string data;
        const char* line;
    } cases[] = {
        {"Company", regtype::kSz, std::string("AT&T\0", 5), R"(<Value Name="Company" Type="REG_SZ" Data="AT&amp;T" />)"},
        {"Markup", regtype::kSz, std::string("<a href=\"x\">'q'</a>\0", 20),
         R"(<Value Name="Markup" Type="REG_SZ" Data="&lt;a href=&quot;x&quot;&gt;&apos;q&apos;&lt;/a&gt;" />)"},
        {"Tab\there", regtype::kSz, std::string("line1\r\nline2\0", 13),
         R"(<Value Name="Tab%09here" Type="REG_SZ" Data="line1%0D%0Aline2" />)"},
        {"", regtype::kSz, std::string("\0", 1), R"(<Value Name="" Type="REG_SZ" Data="" />)"},
        {"NoData", regtype::kSz, "", R"(<Value Name="NoData" Type="REG_SZ" Data="" />)"},
        {"Unterminated", regtype::kSz, "abc", R"(<Value Name="Unterminated" Type="REG_SZ" Data="abc" />)"},
        {"Path", regtype::kExpandSz, std::string("%SystemRoot%\\x\0", 15),
         R"(<Value Name="Path" Type="REG_EXPAND_SZ" Data="%SystemRoot%\x" />)"},
        {"List", regtype::kMultiSz, std::string("a\0b\0c\0\0", 7), R"(<Value Name="List" Type="REG_MULTI_SZ" Data="a; b; c" />)"},
        {"Gap", regtype::kMultiSz, std::string("a\0\0b\0\0", 6), R"(<Value Name="Gap" Type="REG_MULTI_SZ" Data="a" />)"},
        // A multi-string ends at two NULs in a row, not at an empty first string.
        {"LeadingEmpty", regtype::kMultiSz, std::string("\0a\0b\0\0", 6),
         R"(<Value Name="LeadingEmpty" Type="REG_MULTI_SZ" Data="; a; b" />)"},
        {"NoStrings", regtype::kMultiSz, std::string("\0\0", 2), R"(<Value Name="NoStrings" Type="REG_MULTI_SZ" Data="" />)"},
        {"Unended", regtype::kMultiSz, std::string("\0a\0b", 4), R"(<Value Name="Unended" Type="REG_MULTI_SZ" Data="; a; b" />)"},
        {"One", regtype::kDword, std::string("\1\0\0\0", 4), R"(<Value Name="One" Type="REG_DWORD" Data="00000001" />)"},
        {"Big", regtype::kDword, "\x78\x56\x34\xF2", R"(<Value Name="Big" Type="REG_DWORD" Data="f2345678" />)"},
        {"Short", regtype::kDword, "\xFF", R"(<Value Name="Short" Type="REG_DWORD" Data="000000ff" />)"},
        {"Bin", regtype::kBinary, "\xDE\xAD", R"(<Value Name="Bin" Type="REG_BINARY" Data="de ad " />)"},
        {"Empty", regtype::kBinary, "", R"(<Value Name="Empty" Type="REG_BINARY" Data="" />)"},
        // Types without a text of their own: a number as the 32-bit one is written, else bytes.
        {"None", regtype::kNone, "\x01\xAB", R"(<Value Name="None" Type="REG_NONE" Data="01 ab " />)"},
        {"NoneEmpty", regtype::kNone, "", R"(<Value Name="NoneEmpty" Type="REG_NONE" Data="" />)"},
        {"Qword", regtype::kQword, std::string("\1\0\0\0\0\0\0\0", 8),
         R"(<Value Name="Qword" Type="REG_QWORD" Data="0000000000000001" />)"},
        {"QwordHigh", regtype::kQword, "\x08\x07\x06\x05\x04\x03\x02\xF1",
         R"(<Value Name="QwordHigh" Type="REG_QWORD" Data="f102030405060708" />)"},
        {"QwordShort", regtype::kQword, "\xFF\x01", R"(<Value Name="QwordShort" Type="REG_QWORD" Data="00000000000001ff" />)"},
        {"BigEndian", regtype::kDwordBigEndian, std::string("\0\0\0\1", 4),
         R"(<Value Name="BigEndian" Type="REG_DWORD_BIG_ENDIAN" Data="00000001" />)"},
        {"BigEndianHigh", regtype::kDwordBigEndian, "\xF2\x34\x56\x78",
         R"(<Value Name="BigEndianHigh" Type="REG_DWORD_BIG_ENDIAN" Data="f2345678" />)"},
        {"Link", regtype::kLink, std::string("\\\0", 2), R"(<Value Name="Link" Type="REG_LINK" Data="5c 00 " />)"},
        {"Resources", regtype::kResourceList, "\x01", R"(<Value Name="Resources" Type="REG_RESOURCE_LIST" Data="01 " />)"},
        {"Descriptor", regtype::kFullResourceDescriptor, "\x02",
         R"(<Value Name="Descriptor" Type="REG_FULL_RESOURCE_DESCRIPTOR" Data="02 " />)"},
        {"Requirements", regtype::kResourceRequirementsList, "\x03",
         R"(<Value Name="Requirements" Type="REG_RESOURCE_REQUIREMENTS_LIST" Data="03 " />)"},
        {"Unknown", 12, "\x04", R"(<Value Name="Unknown" Type="Warning: Unrecognised registry type" Data="04 " />)"},
    };
    // Every rendered line starts with the four-space indent of a value inside a Key element.
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = bytes(c.data);
        EXPECT_EQ(formatRegistryValue(c.name, c.type, data.data(), data.size()), std::string("    ") + c.line)
            << c.name;
    }
}

// Each of the five markup characters is replaced once, so an existing entity is escaped again:
// "&lt;" gives "&amp;lt;".
TEST(RegistryValueTest, XmlEscapingReplacesEveryMarkupCharacterOnce) {
    EXPECT_EQ(escapeXmlText("a&b'c\"d<e>f"), "a&amp;b&apos;c&quot;d&lt;e&gt;f");
    EXPECT_EQ(escapeXmlText("&lt;"), "&amp;lt;");
    EXPECT_EQ(escapeXmlText("plain"), "plain");
}

// Only the full root names match, with their case; abbreviations and lower case fail. One
// separator after the root is skipped, so "HKEY_USERS\" and "HKEY_USERS" both leave an empty
// sub-key.
TEST(RegistryPathTest, RootsAreMatchedWithCaseAndOneSeparatorIsSkipped) {
    struct Case {
        const char* path;
        bool found;
        RegRoot root;
        const char* subKey;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan", true, RegRoot::LocalMachine, "SOFTWARE\\Corvan"},
        {"HKEY_CURRENT_USER\\Environment", true, RegRoot::CurrentUser, "Environment"},
        {"HKEY_CLASSES_ROOT\\.txt", true, RegRoot::ClassesRoot, ".txt"},
        {"HKEY_USERS", true, RegRoot::Users, ""},
        {"HKEY_USERS\\", true, RegRoot::Users, ""},
        {"HKLM\\SOFTWARE", false, RegRoot::LocalMachine, ""},
        {"hkey_local_machine\\SOFTWARE", false, RegRoot::LocalMachine, ""},
        {"", false, RegRoot::LocalMachine, ""},
    };
    for (const Case& c : cases) {
        // When a path is not found, the root and subKey given in its case are not looked at.
        const std::optional<RegistryPath> p = parseRegistryPath(c.path);
        ASSERT_EQ(p.has_value(), c.found) << c.path;
        if (!p) continue;
        EXPECT_EQ(p->root, c.root) << c.path;
        EXPECT_EQ(p->subKey, c.subKey) << c.path;
    }
    // The last component becomes the value name. "HKEY_LOCAL_MACHINE\SOFTWARE" has no backslash
    // left in its sub-key, so it names no value.
    const std::optional<RegistryValuePath> value = parseRegistryValuePath("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\Version");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->subKey, "SOFTWARE\\Corvan");
    EXPECT_EQ(value->valueName, "Version");
    EXPECT_FALSE(parseRegistryValuePath("HKEY_LOCAL_MACHINE\\SOFTWARE"));
}

// Backslashes become dashes, and exactly two root spellings shorten, matched with case, in any
// component. A slash or colon becomes an underscore, while ".." stays as text inside the one file
// name, so the file cannot leave the log folder.
TEST(RegistryPathTest, DumpFileNamesShortenTheTwoCommonRoots) {
    struct Case {
        const char* reg;
        const char* file;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan", "REG-HKLM-SOFTWARE-Corvan.xml"},
        {"HKEY_CURRENT_USER\\Software\\Test", "REG-HKCU-Software-Test.xml"},
        {"HKEY_USERS\\.DEFAULT\\Software", "REG-HKEY_USERS-.DEFAULT-Software.xml"},
        {"hkey_local_machine\\SOFTWARE", "REG-hkey_local_machine-SOFTWARE.xml"},
        {"HKEY_LOCAL_MACHINE", "REG-HKEY_LOCAL_MACHINE.xml"},
        {"HKEY_LOCAL_MACHINE\\HKEY_LOCAL_MACHINE\\x", "REG-HKLM-HKLM-x.xml"},
        {"", "REG-.xml"},
        // A key name may hold characters that a file name cannot: the file stays in its folder.
        {"HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\application/json",
         "REG-HKEY_CLASSES_ROOT-MIME-Database-Content Type-application_json.xml"},
        {"HKEY_CURRENT_USER\\..\\a:b", "REG-HKCU-..-a_b.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(registryDumpFileName(c.reg), c.file) << c.reg;
}

// A name beyond what a file name may hold keeps its start and gets a digest of the whole, so
// that two long keys with the same start keep names of their own.
TEST(RegistryPathTest, LongDumpFileNamesAreCutWithADigestOfTheWhole) {
    const std::string root = "HKEY_CURRENT_USER\\";
    // The cut keeps 227 characters: "REG-HKCU-" (9) plus 218 letters, then "~", a digest of the
    // whole name, and ".xml". Differing in the last letter only, the two keys still get different
    // names.
    const std::string a = registryDumpFileName(root + std::string(300, 'a'));
    const std::string b = registryDumpFileName(root + std::string(299, 'a') + "b");
    EXPECT_EQ(a.size(), kLongestDumpFileName);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 227), "REG-HKCU-" + std::string(218, 'a'));
    EXPECT_EQ(a.substr(227, 1), "~");
    EXPECT_EQ(a.substr(a.size() - 4), ".xml");
    // A name that fits is whole.
    const std::string fits = root + std::string(kLongestDumpFileName - 13, 'f');
    EXPECT_EQ(registryDumpFileName(fits), "REG-HKCU-" + std::string(kLongestDumpFileName - 13, 'f') + ".xml");
    // Characters beyond the first 65,536 take two units and are never cut in half.
    std::string faces;
    // Each face is 4 UTF-8 bytes but 2 UTF-16 units, so 109 faces fill 218 units, the same
    // 227-unit cut point as the letters above.
    for (int i = 0; i < 150; ++i) faces += "\xF0\x9F\x98\x80";
    const std::string cut = registryDumpFileName(root + faces);
    EXPECT_EQ(cut.substr(0, 9 + 109 * 4), "REG-HKCU-" + faces.substr(0, 109 * 4));
    EXPECT_EQ(cut.substr(9 + 109 * 4, 1), "~");
}

// findWow64Prefix gives the position of the matching redirected prefix, or -1 when none matches.
// Matching ignores case, and Software\Classes under HKLM is taken over plain Software. The
// program's own view shows Wow6432Node after the prefix, spelled as the table spells it; the
// 64-bit view shows the path as written. Both are XML-escaped.
TEST(RegistryPathTest, RedirectedPrefixesAndTheirShownNames) {
    struct Case {
        const char* path;
        int index;
        const char* ownViewName;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan", 3, "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Corvan"},
        {"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID", 2, "HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\CLSID"},
        {"hkey_classes_root\\.txt", 0, "HKEY_CLASSES_ROOT\\Wow6432Node\\.txt"},
        {"HKEY_CURRENT_USER\\Software\\Classes\\A&B", 1, "HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\A&amp;B"},
        {"HKEY_USERS\\.DEFAULT\\Software\\Classes", 4, "HKEY_USERS\\.DEFAULT\\Software\\Classes\\Wow6432Node"},
        {"HKEY_CURRENT_USER\\Environment", -1, "HKEY_CURRENT_USER\\Environment"},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\A&B", -1, "HKEY_LOCAL_MACHINE\\SYSTEM\\A&amp;B"},
    };
    for (const Case& c : cases) {
        RegistryViewChoice view;
        view.prefixIndex = findWow64Prefix(c.path, view.prefixLength);
        EXPECT_EQ(view.prefixIndex, c.index) << c.path;
        EXPECT_EQ(registryViewName(c.path, view), c.ownViewName) << c.path;
        view.use64BitView = true;
        EXPECT_EQ(registryViewName(c.path, view), escapeXmlText(c.path)) << c.path;
    }
}

// active and name carry state from task to task. reglog opens a shared file, later tasks without a
// name write into it, and regendlog (any value) or endreglog (even empty) ends it. While a file is
// open, a second reglog is ignored. Ending one resets active, so the next task again gets a file
// of its own. A task without reg that ends nothing gets "REG-.xml".
TEST(RegistryPathTest, SharedDumpFilesRunFromReglogToRegendlog) {
    struct Task {
        const char* xml;
        const char* file;
        bool first;
        bool last;
    };
    const std::vector<std::vector<Task>> sequences = {
        {{R"(<CollectReg reg="HKEY_CURRENT_USER\A" reglog="reg-dump.xml"/>)", "reg-dump.xml", true, false},
         {R"(<CollectReg reg="HKEY_CURRENT_USER\B"/>)", "reg-dump.xml", false, false},
         {R"(<CollectReg reg="HKEY_CURRENT_USER\C" regendlog="1"/>)", "reg-dump.xml", false, true},
         {R"(<CollectReg reg="HKEY_CURRENT_USER\D"/>)", "REG-HKCU-D.xml", true, true}},
        {{R"(<CollectReg reg="HKEY_CURRENT_USER\A" reglog="one.xml"/>)", "one.xml", true, false},
         {R"(<CollectReg reg="HKEY_CURRENT_USER\B" reglog="other.xml" endreglog=""/>)", "one.xml", false, true}},
        {{R"(<CollectReg reg="HKEY_CURRENT_USER\A" reglog="both.xml" regendlog="1"/>)", "both.xml", true, true},
         {R"(<CollectReg regendlog="1"/>)", "REG-.xml", true, true}},
    };
    for (const auto& sequence : sequences) {
        bool active = false;
        std::string name;
        for (const Task& t : sequence) {
            const RegistryDumpFile file = chooseRegistryDumpFile(*element(t.xml), active, name);
            EXPECT_EQ(file.name, t.file) << t.xml;
            EXPECT_EQ(file.first, t.first) << t.xml;
            EXPECT_EQ(file.last, t.last) << t.xml;
        }
        // Every sequence ends its shared file, so none stays open into the next.
        EXPECT_FALSE(active);
    }
}

// Each test gets the recorded system (Win7SP1 unless given), qzip installed, a log folder made by
// writing an empty keep file, the logs archive open there, and the engine's isWow64 taken from the
// simulated system.
class RegistryDumpTest : public SimTest {
protected:
    explicit RegistryDumpTest(Recorded system = Recorded::Win7SP1) : SimTest(system) {}

    void SetUp() override {
        installQzip(sim);
        sim.writeFile(logDir + "\\keep", "");
        ASSERT_TRUE(engine.logsArchive.open(logDir + "\\logs.zip"));
        engine.isWow64 = sim.system.is64BitWindows;
    }

    // Runs one task element against the engine with output in logDir, and takes ownership of the
    // result element.
    std::unique_ptr<TiXmlElement> process(const std::string& xml) {
        auto task = element(xml);
        return std::unique_ptr<TiXmlElement>(CdiagcoreTest::processTask(engine, task.get(), logDir.c_str()));
    }

    std::string dumpOf(const std::string& fileName) { return sim.readFile(logDir + "\\" + fileName); }

    void addString(const std::string& key, const std::string& name, const std::string& value,
                   RegView view = RegView::Own) {
        sim.setString(view, key, name, value);
    }

    // Many values at once (setValue looks for an existing name each time).
    void addDwordValues(const std::string& key, int count) {
        sim.addKey(RegView::Own, key);
        auto& values = sim.tree(RegView::Own)[zep::sim::upper(key)].values;
        for (int i = 0; i < count; ++i) values.emplace_back("v" + std::to_string(i), RegValue{regtype::kDword, {1, 0, 0, 0}});
    }

    // Holds a space, so paths with spaces are exercised throughout.
    const std::string logDir = "C:\\Zep Logs";
    Cdiagcore engine{"C:\\zepconfig.xml"};
};

// Keys are written depth first, each with its values before its subkeys. ValueCount and
// SubKeyCount appear only when not zero, so Deep gets `" >"`. Beta cannot be opened: it shows
// error 5, and its subkey Hidden never appears.
TEST_F(RegistryDumpTest, SingleTaskWritesAWholeFileDepthFirst) {
    const std::string key = "HKCU\\Software\\Test";
    sim.setValue(RegView::Own, key, "", regtype::kSz, bytes(std::string("AT&T\0", 5)));
    sim.setValue(RegView::Own, key, "Name\tTab", regtype::kDword, {1, 0, 0, 0});
    sim.setValue(RegView::Own, key, "List", regtype::kMultiSz, bytes(std::string("a\0b\0c\0\0", 7)));
    sim.setValue(RegView::Own, key + "\\Alpha", "Bin", regtype::kBinary, {0xDE, 0xAD});
    sim.addKey(RegView::Own, key + "\\Alpha\\Deep");
    sim.addKey(RegView::Own, key + "\\Beta");
    // Setting openError on Beta's node makes opening that key fail with access denied.
    sim.tree(RegView::Own)[zep::sim::upper(key + "\\Beta")].openError = err::kAccessDenied;
    sim.setValue(RegView::Own, key + "\\Beta\\Hidden", "x", regtype::kSz, bytes(std::string("x\0", 2)));
    sim.setString(RegView::Own, key + "\\Gamma", "Path", "%SystemRoot%\\x", regtype::kExpandSz);

    auto r = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\Test"/>)");
    const std::string path = logDir + "\\REG-HKCU-Software-Test.xml";
    EXPECT_STREQ(r->Value(), "CollectReg");
    EXPECT_EQ(attributeOf(r.get(), "Name"), "HKEY_CURRENT_USER\\Software\\Test");
    EXPECT_EQ(attributeOf(r.get(), "OutputFile"), path);
    EXPECT_EQ(attributeOf(r.get(), "Success"), "Registry data archived");
    EXPECT_EQ(attributeOf(r.get(), "Error"), "(none)");
    EXPECT_EQ(dumpOf("REG-HKCU-Software-Test.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n"
              "<zeplog>\r\n"
              "<Section>\r\n"
              "<CollectReg Name=\"HKEY_CURRENT_USER\\Software\\Test\">\r\n"
              "  <Key Name=\"HKEY_CURRENT_USER\\Software\\Test\" ValueCount=\"3\" SubKeyCount=\"3\">\r\n"
              "    <Value Name=\"\" Type=\"REG_SZ\" Data=\"AT&amp;T\" />\r\n"
              "    <Value Name=\"Name%09Tab\" Type=\"REG_DWORD\" Data=\"00000001\" />\r\n"
              "    <Value Name=\"List\" Type=\"REG_MULTI_SZ\" Data=\"a; b; c\" />\r\n"
              "  </Key>\r\n"
              "  <Key Name=\"HKEY_CURRENT_USER\\Software\\Test\\Alpha\" ValueCount=\"1\" SubKeyCount=\"1\">\r\n"
              "    <Value Name=\"Bin\" Type=\"REG_BINARY\" Data=\"de ad \" />\r\n"
              "  </Key>\r\n"
              "  <Key Name=\"HKEY_CURRENT_USER\\Software\\Test\\Alpha\\Deep\" >\r\n"
              "  </Key>\r\n"
              "  <Key Name=\"HKEY_CURRENT_USER\\Software\\Test\\Beta\" >\r\n"
              "  (failed to open: error 5)\r\n"
              "  </Key>\r\n"
              "  <Key Name=\"HKEY_CURRENT_USER\\Software\\Test\\Gamma\" ValueCount=\"1\" >\r\n"
              "    <Value Name=\"Path\" Type=\"REG_EXPAND_SZ\" Data=\"%SystemRoot%\\x\" />\r\n"
              "  </Key>\r\n"
              "</CollectReg>\r\n"
              "</Section>\r\n"
              "</zeplog>\r\n");
    // The dump is both archived and listed as a temporary file, and its zip entry must match the
    // file byte for byte.
    ASSERT_EQ(engine.archivedFiles, std::vector<std::string>{path});
    EXPECT_EQ(engine.tempFiles, std::vector<std::string>{path});
    engine.logsArchive.settle();
    const ZipRead zip = readZip(sim.hostPath(logDir + "\\logs.zip"));
    ASSERT_TRUE(zip.ok());
    ASSERT_NE(zip.find(entryNameOf(path)), nullptr);
    EXPECT_EQ(zip.find(entryNameOf(path))->data, dumpOf("REG-HKCU-Software-Test.xml"));
}

// Keys hide from people so: their names are written as value names are, every control character
// (a NUL too) as %XX, and escaped for XML, also where the enumeration of a subkey fails.
TEST_F(RegistryDumpTest, KeyNamesWithControlCharactersAndMarkupAreEscaped) {
    const std::string key = "HKCU\\Hidden";
    const std::vector<std::string> names = {"ctl\x01key", "tab\tkey", "cr\rkey", "lf\nkey", std::string("nul\0key", 7),
                                            "a&<b>\"c\""};
    for (const std::string& name : names)
        sim.addKey(RegView::Own, key + "\\" + name);
    sim.setValue(RegView::Own, key + "\\ctl\x01key", "v\x02", regtype::kSz, bytes(std::string("d\x03\0", 3)));
    process(R"(<CollectReg reg="HKEY_CURRENT_USER\Hidden"/>)");
    const std::vector<std::string> lines = linesOf(dumpOf("REG-HKCU-Hidden.xml"));
    // True only when exactly one line equals the given text.
    const auto has = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line) == 1; };
    EXPECT_TRUE(has("  <Key Name=\"HKEY_CURRENT_USER\\Hidden\\ctl%01key\" ValueCount=\"1\" >"));
    EXPECT_TRUE(has("    <Value Name=\"v%02\" Type=\"REG_SZ\" Data=\"d%03\" />"));
    for (const char* shown : {"tab%09key", "cr%0Dkey", "lf%0Akey", "nul%00key", "a&amp;&lt;b&gt;&quot;c&quot;"})
        EXPECT_TRUE(has(std::string("  <Key Name=\"HKEY_CURRENT_USER\\Hidden\\") + shown + "\" >")) << shown;

    sim.core.fail("RegEnumKeyExA", err::kAccessDenied);
    sim.addKey(RegView::Own, "HKCU\\A&B\\ctl\x01");
    process(R"(<CollectReg reg="HKEY_CURRENT_USER\A&amp;B"/>)");
    sim.core.clearFailures();
    const std::vector<std::string> failed = linesOf(dumpOf("REG-HKCU-A&B.xml"));
    EXPECT_EQ(failed[6], "  <Key Name=\"HKEY_CURRENT_USER\\A&amp;B\\\" Error=\"failed with error 5: Access is denied.");
}

// With isWow64 false there is one pass. A path that names a value first fails to open as a key
// (error 2). The last component is then read as a value of its parent, and its line follows
// </Key>. The slice skips three header and two footer lines.
TEST_F(RegistryDumpTest, ValuePathsAndUnknownRoots) {
    engine.isWow64 = false;
    addString("HKLM\\SOFTWARE\\Corvan", "Version", "6.1");
    auto value = process(R"(<CollectReg reg="HKEY_LOCAL_MACHINE\SOFTWARE\Corvan\Version"/>)");
    EXPECT_EQ(attributeOf(value.get(), "OutputFile"), logDir + "\\REG-HKLM-SOFTWARE-Corvan-Version.xml");
    EXPECT_EQ(attributeOf(value.get(), "Error"), "(none)");
    std::vector<std::string> lines = linesOf(dumpOf("REG-HKLM-SOFTWARE-Corvan-Version.xml"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 2),
              (std::vector<std::string>{
                  "<CollectReg Name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\Version\">",
                  "  <Key Name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\Version\" >",
                  "  (failed to open: error 2)",
                  "  </Key>",
                  "    <Value Name=\"Version\" Type=\"REG_SZ\" Data=\"6.1\" />",
                  "</CollectReg>",
              }));

    // "HKLM" is not a root, so neither path is found. Each still gets a file of ten lines: the
    // three header lines, CollectReg, the key under the name as written, "(not found)", </Key>,
    // </CollectReg> and the two footer lines.
    for (const char* reg : {"HKLM\\SOFTWARE\\Corvan", "HKEY_CURRENT_USER\\Software\\Missing"}) {
        auto missing = process(std::string("<CollectReg reg=\"") + reg + "\"/>");
        EXPECT_EQ(attributeOf(missing.get(), "Error"), "Key or value not found") << reg;
        EXPECT_EQ(attributeOf(missing.get(), "OutputFile"), "(none)") << reg;
        // Still a whole file, archived as the last of its own file.
        EXPECT_EQ(attributeOf(missing.get(), "Success"), "Registry data archived") << reg;
    }
    lines = linesOf(dumpOf("REG-HKLM-SOFTWARE-Corvan.xml"));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4], "  <Key Name=\"HKLM\\SOFTWARE\\Corvan\" >");
    EXPECT_EQ(lines[5], "  (not found)");
    EXPECT_EQ(lines[6], "  </Key>");
}

// Runs the view tests once for each recorded system given to INSTANTIATE_TEST_SUITE_P.
class RegistryViewsTest : public RegistryDumpTest, public ::testing::WithParamInterface<Recorded> {
protected:
    RegistryViewsTest() : RegistryDumpTest(GetParam()) {}
};

// The 64-bit pass (under the path as written) comes first, then the program's own view under
// its Wow6432Node name; a 32-bit Windows has one view and one pass.
TEST_P(RegistryViewsTest, RedirectedKeysAreDumpedInEachView) {
    // The own view and the 64-bit view hold different data, so the output shows which view each
    // pass read.
    addString("HKLM\\SOFTWARE\\Corvan", "View", "own");
    addString("HKLM\\SOFTWARE\\Corvan", "View", "64-bit", RegView::View64);
    addString("HKCU\\Environment", "TEMP", "C:\\Temp");
    auto corvan = process(R"(<CollectReg reg="HKEY_LOCAL_MACHINE\SOFTWARE\Corvan"/>)");
    auto environment = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Environment"/>)");
    EXPECT_EQ(attributeOf(corvan.get(), "Error"), "(none)");
    EXPECT_EQ(attributeOf(environment.get(), "Error"), "(none)");

    std::vector<std::string> expected;
    if (sim.system.is64BitWindows)
        expected = {"<CollectReg Name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\">",
                    "  <Key Name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\" ValueCount=\"1\" >",
                    "    <Value Name=\"View\" Type=\"REG_SZ\" Data=\"64-bit\" />",
                    "  </Key>",
                    "</CollectReg>",
                    "<CollectReg Name=\"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Corvan\">",
                    "  <Key Name=\"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Corvan\" ValueCount=\"1\" >",
                    "    <Value Name=\"View\" Type=\"REG_SZ\" Data=\"own\" />",
                    "  </Key>",
                    "</CollectReg>"};
    else
        expected = {"<CollectReg Name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\">",
                    "  <Key Name=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\" ValueCount=\"1\" >",
                    "    <Value Name=\"View\" Type=\"REG_SZ\" Data=\"64-bit\" />",
                    "  </Key>",
                    "</CollectReg>"};
    const std::vector<std::string> lines = linesOf(dumpOf("REG-HKLM-SOFTWARE-Corvan.xml"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 2), expected);
    // HKCU\Environment matches no redirected prefix, so it gets one pass on either system.
    EXPECT_EQ(countStarting(linesOf(dumpOf("REG-HKCU-Environment.xml")), "<CollectReg Name="), 1u);
}

INSTANTIATE_TEST_SUITE_P(Systems, RegistryViewsTest, ::testing::Values(Recorded::Win7SP1, Recorded::XPSP3));

TEST_F(RegistryDumpTest, KeysWithMoreThanTenThousandEntriesAreCut) {
    addDwordValues("HKCU\\Many", 12000);
    for (int i = 0; i < 12000; ++i) sim.addKey(RegView::Own, "HKCU\\Wide\\k" + std::to_string(i));
    process(R"(<CollectReg reg="HKEY_CURRENT_USER\Many"/>)");
    process(R"(<CollectReg reg="HKEY_CURRENT_USER\Wide"/>)");

    const std::vector<std::string> values = linesOf(dumpOf("REG-HKCU-Many.xml"));
    EXPECT_EQ(values[4], "  <Key Name=\"HKEY_CURRENT_USER\\Many\" ValueCount=\"12000\" >");
    EXPECT_EQ(values[5], "    <Warning>Too many Values requested, only collecting the first 10000 Values</Warning>");
    EXPECT_EQ(values[6], "    <Value Name=\"v0\" Type=\"REG_DWORD\" Data=\"00000001\" />");
    EXPECT_EQ(countStarting(values, "    <Value "), 10000u);
    EXPECT_EQ(values[10005], "    <Value Name=\"v9999\" Type=\"REG_DWORD\" Data=\"00000001\" />");
    EXPECT_EQ(values[10006], "  </Key>");

    const std::vector<std::string> keys = linesOf(dumpOf("REG-HKCU-Wide.xml"));
    EXPECT_EQ(keys[4], "  <Key Name=\"HKEY_CURRENT_USER\\Wide\" SubKeyCount=\"12000\">");
    EXPECT_EQ(keys[5], "  </Key>");
    EXPECT_EQ(keys[6], "    <Warning>Too many SubKeys requested, only collecting the first 10000 SubKeys</Warning>");
    EXPECT_EQ(countStarting(keys, "  <Key Name=\"HKEY_CURRENT_USER\\Wide\\k"), 10000u);
}

// Every enumeration call fails, and collection stops after 100 failures. Error 5 has a system
// message that ends in a line break, so each failure takes two lines; code 1450 gets none here, so
// only the stop lines appear. That is 3+1+1+200+1+1+200+1+1+2 = 411 lines with messages, and 11
// without.
TEST_F(RegistryDumpTest, EnumerationStopsAfterAHundredFailures) {
    addDwordValues("HKCU\\Broken", 150);
    for (int i = 0; i < 150; ++i) sim.addKey(RegView::Own, "HKCU\\Broken\\k" + std::to_string(i));
    struct Case {
        uint32_t code;
        bool hasMessage;
    } cases[] = {{err::kAccessDenied, true}, {1450, false}};
    int run = 0;
    for (const Case& c : cases) {
        sim.core.fail("RegEnumValueA", c.code);
        sim.core.fail("RegEnumKeyExA", c.code);
        auto r = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Broken"/>)");
        sim.core.clearFailures();
        // The second dump of the key in one run does not take the name of the first, archived.
        const std::string name = ++run == 1 ? "REG-HKCU-Broken.xml" : "REG-HKCU-Broken(2).xml";
        EXPECT_EQ(attributeOf(r.get(), "OutputFile"), logDir + "\\" + name);

        const std::vector<std::string> lines = linesOf(dumpOf(name));
        const size_t errors = c.hasMessage ? 100 : 0;
        ASSERT_EQ(lines.size(), 3 + 1 + 1 + 2 * errors + 1 + 1 + 2 * errors + 1 + 1 + 2) << c.code;
        EXPECT_EQ(lines[4], "  <Key Name=\"HKEY_CURRENT_USER\\Broken\" ValueCount=\"150\" SubKeyCount=\"150\">");
        if (c.hasMessage) {
            // The system's message keeps its own line break.
            EXPECT_EQ(lines[5], "    <Value Name=\"v0\" Error=\"failed with error 5: Access is denied.");
            EXPECT_EQ(lines[6], "\" />");
        }
        EXPECT_EQ(lines[5 + 2 * errors], "    <Error>Stopped collecting Values after 100 errors encountered</Error>");
        EXPECT_EQ(lines[6 + 2 * errors], "  </Key>");
        if (c.hasMessage) {
            EXPECT_EQ(lines[7 + 2 * errors], "  <Key Name=\"HKEY_CURRENT_USER\\Broken\\\" Error=\"failed with error 5: Access is denied.");
        }
        EXPECT_EQ(lines[7 + 4 * errors], "  <Error>Stopped collecting SubKeys after 100 errors encountered</Error>");
        EXPECT_EQ(lines[8 + 4 * errors], "</CollectReg>");
    }
}

// Only the task that ends the file archives it, so the first two report no success. The third key
// does not exist, yet the file is still archived. Each task leaves its own part complete; the
// header and the closing </zeplog> appear once.
TEST_F(RegistryDumpTest, ThreeTasksShareOneFile) {
    addString("HKCU\\Software\\A", "Name", "a");
    addString("HKCU\\Software\\B", "Name", "b");
    auto first = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\A" reglog="reg-dump.xml"/>)");
    const std::string afterFirst = dumpOf("reg-dump.xml");
    auto second = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\B"/>)");
    auto third = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\C" regendlog="yes"/>)");

    const std::string path = logDir + "\\reg-dump.xml";
    for (const auto* r : {first.get(), second.get()}) {
        EXPECT_EQ(attributeOf(r, "OutputFile"), path);
        EXPECT_EQ(attributeOf(r, "Success"), "(none)");
    }
    EXPECT_EQ(attributeOf(third.get(), "Error"), "Key or value not found");
    EXPECT_EQ(attributeOf(third.get(), "Success"), "Registry data archived");
    EXPECT_EQ(engine.archivedFiles, std::vector<std::string>{path});
    EXPECT_EQ(afterFirst.substr(afterFirst.size() - 15), "</CollectReg>\r\n");

    const std::vector<std::string> lines = linesOf(dumpOf("reg-dump.xml"));
    EXPECT_EQ(countStarting(lines, "<?xml "), 1u);
    EXPECT_EQ(lines[0].rfind("<?xml ", 0), 0u);
    EXPECT_EQ(countStarting(lines, "<CollectReg Name="), 3u);
    EXPECT_EQ(countStarting(lines, "</zeplog>"), 1u);
    EXPECT_EQ(lines.back(), "</zeplog>");
    engine.logsArchive.settle();
    const ZipRead zip = readZip(sim.hostPath(logDir + "\\logs.zip"));
    ASSERT_NE(zip.find(entryNameOf(path)), nullptr);
    EXPECT_EQ(zip.find(entryNameOf(path))->data, dumpOf("reg-dump.xml"));

    // The next task writes a file of its own again.
    auto alone = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\A"/>)");
    EXPECT_EQ(attributeOf(alone.get(), "OutputFile"), logDir + "\\REG-HKCU-Software-A.xml");
}

// A failed create or write leaves no file: nothing is archived, and the failed path is reported
// under OutputFileFailed. The error text ends in a line feed.
TEST_F(RegistryDumpTest, FilesThatCannotBeWrittenAreNotArchived) {
    addString("HKCU\\Software\\A", "Name", "a");
    struct Case {
        const char* function;
        uint32_t code;
        const char* error;
    } cases[] = {
        {"CreateFileA", err::kAccessDenied, "Failed to create output file (error 5)\n"},
        {"WriteFile", err::kDiskFull, "Failed to write output file (error 112)\n"},
    };
    for (const Case& c : cases) {
        sim.core.fail(c.function, c.code);
        auto r = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\A"/>)");
        sim.core.clearFailures();
        EXPECT_EQ(attributeOf(r.get(), "Error"), c.error);
        EXPECT_EQ(attributeOf(r.get(), "OutputFileFailed"), logDir + "\\REG-HKCU-Software-A.xml");
        EXPECT_EQ(attributeOf(r.get(), "OutputFile"), "(none)");
        EXPECT_EQ(attributeOf(r.get(), "Success"), "(none)");
        EXPECT_TRUE(engine.archivedFiles.empty());
        EXPECT_FALSE(sim.exists(logDir + "\\REG-HKCU-Software-A.xml")) << "no part of it is left behind";
    }
}

// Each dump archived in a run keeps its own file and entry: the same key dumped twice, and two
// keys whose names meet once the characters a file name cannot hold are replaced.
TEST_F(RegistryDumpTest, DumpsOfOneRunNeverShareAFile) {
    addString("HKCU\\Software\\a:b", "Name", "colon");
    addString("HKCU\\Software\\a*b", "Name", "star");
    struct Case {
        const char* key;
        const char* file;
        const char* data;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\a:b", "REG-HKCU-Software-a_b.xml", "colon"},
        {"HKEY_CURRENT_USER\\Software\\a*b", "REG-HKCU-Software-a_b(2).xml", "star"},
        {"HKEY_CURRENT_USER\\Software\\a:b", "REG-HKCU-Software-a_b(3).xml", "colon"},
    };
    for (const Case& c : cases) {
        auto r = process(std::string("<CollectReg reg=\"") + c.key + "\"/>");
        EXPECT_EQ(attributeOf(r.get(), "OutputFile"), logDir + "\\" + c.file) << c.key;
        EXPECT_EQ(attributeOf(r.get(), "Success"), "Registry data archived") << c.key;
    }
    engine.logsArchive.settle();
    const ZipRead zip = readZip(sim.hostPath(logDir + "\\logs.zip"));
    ASSERT_TRUE(zip.ok()) << zip.problems[0];
    EXPECT_EQ(zip.entries.size(), std::size(cases));
    for (const Case& c : cases) {
        const ZipEntryRead* entry = zip.find(entryNameOf(logDir + "\\" + c.file));
        ASSERT_NE(entry, nullptr) << c.file;
        EXPECT_NE(entry->data.find(std::string("Data=\"") + c.data + "\""), std::string::npos) << c.file;
    }
}

// The last task of a shared file that cannot add its part leaves no part of the file behind.
TEST_F(RegistryDumpTest, ASharedFileThatCannotBeEndedIsRemoved) {
    addString("HKCU\\Software\\A", "Name", "a");
    process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\A" reglog="shared.xml"/>)");
    ASSERT_TRUE(sim.exists(logDir + "\\shared.xml"));
    sim.core.fail("CreateFileA", err::kAccessDenied);
    auto last = process(R"(<CollectReg reg="HKEY_CURRENT_USER\Software\A" regendlog="1"/>)");
    sim.core.clearFailures();
    EXPECT_EQ(attributeOf(last.get(), "Error"), "Failed to create output file (error 5)\n");
    EXPECT_FALSE(sim.exists(logDir + "\\shared.xml"));
    EXPECT_TRUE(engine.archivedFiles.empty());
}

// Without a reg attribute the task only gets an Error attribute; its other attributes are kept,
// and no "REG-.xml" is written.
TEST_F(RegistryDumpTest, TaskWithoutKeyWritesNothing) {
    auto r = process(R"(<CollectReg other="1"/>)");
    EXPECT_EQ(attributeOf(r.get(), "other"), "1");
    EXPECT_EQ(attributeOf(r.get(), "Error"), "Registry key attribute missing.");
    EXPECT_FALSE(sim.exists(logDir + "\\REG-.xml"));
    EXPECT_TRUE(engine.archivedFiles.empty());
}

}  // namespace
