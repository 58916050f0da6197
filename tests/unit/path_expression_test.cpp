// Path expressions: the split at the first star, the registry value in front of the path and
// the expansion of environment references.
#include "engine/files/path_expression.h"

#include <gtest/gtest.h>

#include "support/sim_test.h"

using namespace zep;

// Traced from the cases: with no star the whole text is the base and the remainder is "*".
// Otherwise the base runs up to the last backslash before the first star and the prefix is the
// rest of that component. When a backslash follows the star, the text between them is the suffix
// and the remainder starts at that backslash ("ab*cd\x\*.txt" gives "ab", "cd", "\x\*.txt"). When
// no backslash follows, the remainder runs from the star itself.
TEST(SplitPathExpressionTest, SplitsAtTheFirstStar) {
    struct Case {
        const char* expression;
        const char* base;
        const char* prefix;
        const char* suffix;
        const char* remainder;
    } cases[] = {
        {"E:\\Logs", "E:\\Logs", "", "", "*"},
        {"E:\\Logs\\", "E:\\Logs\\", "", "", "*"},
        {"E:\\Logs\\*", "E:\\Logs\\", "", "", "*"},
        {"E:\\Logs\\app*.log", "E:\\Logs\\", "app", "", "*.log"},
        {"E:\\Users\\*\\Temp\\*", "E:\\Users\\", "", "", "*\\Temp\\*"},
        {"E:\\Data\\ab*cd\\x\\*.txt", "E:\\Data\\", "ab", "cd", "\\x\\*.txt"},
        {"E:\\Data\\*cd\\x", "E:\\Data\\", "", "cd", "\\x"},
        // Only the first star is interpreted; later ones stay in the remainder.
        {"E:\\a*b*c", "E:\\", "a", "", "*b*c"},
        // A star first: no base. A suffix pattern without a backslash before it: no base either.
        {"*.log", "", "", "", "*.log"},
        {"ab*cd\\x", "", "", "cd", "\\x"},
        {"app*.log", "app", "", "", "*.log"},
        {"", "", "", "", "*"},
    };
    for (const Case& c : cases) {
        const PathExpressionParts p = splitPathExpression(c.expression);
        EXPECT_EQ(p.base, c.base) << c.expression;
        EXPECT_EQ(p.prefix, c.prefix) << c.expression;
        EXPECT_EQ(p.suffix, c.suffix) << c.expression;
        EXPECT_EQ(p.remainder, c.remainder) << c.expression;
    }
}

class TaskPathTest : public SimTest {
protected:
    // The fixture sets up two values that end with and without a backslash, an expandable value, a
    // 300-character value, binary data with a NUL at index 4, and a value that only the 64-bit
    // view holds.
    TaskPathTest() {
        sim.setString(RegView::Own, "HKLM\\SOFTWARE\\Corvan\\AutoUpdate", "InstallPath", "C:\\Corvan\\AU\\");
        sim.setString(RegView::Own, "HKLM\\SOFTWARE\\Corvan\\AutoUpdate", "NoBackslash", "C:\\Corvan\\AU");
        sim.setString(RegView::Own, "HKLM\\SOFTWARE\\Corvan\\AutoUpdate", "Expandable", "%TEMP%\\au",
                      regtype::kExpandSz);
        sim.setString(RegView::Own, "HKLM\\SOFTWARE\\Corvan\\AutoUpdate", "Long", std::string(300, 'x'));
        sim.setString(RegView::Own, "HKCU\\Software\\Corvan", "Folder", "D:\\User Logs");
        sim.setValue(RegView::Own, "HKLM\\SOFTWARE\\Corvan\\AutoUpdate", "Binary", regtype::kBinary,
                     {'E', ':', '\\', 'b', 0, 'z', 'z'});
        sim.setString(RegView::View64, "HKLM\\SOFTWARE\\Corvan\\Only64", "InstallPath", "C:\\64");
    }
};

// Only the full root names in upper case are read; "HKLM" or lower case gives "". The last
// component is the value name, so a root alone, a root with just a value name, or "" gives "". So
// do a missing value or key and the 300-character value.
TEST_F(TaskPathTest, RegistryTextIsReadFromFullRootNamesOnly) {
    struct Case {
        const char* reg;
        const char* text;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\InstallPath", "C:\\Corvan\\AU\\"},
        {"HKEY_CURRENT_USER\\Software\\Corvan\\Folder", "D:\\User Logs"},
        // Data of any type is text up to its first NUL; expandable strings stay unexpanded here.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\Binary", "E:\\b"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\Expandable", "%TEMP%\\au"},
        {"HKLM\\SOFTWARE\\Corvan\\AutoUpdate\\InstallPath", ""},
        {"hkey_local_machine\\SOFTWARE\\Corvan\\AutoUpdate\\InstallPath", ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\Long", ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\Missing", ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\NoSuchKey\\InstallPath", ""},
        // The process's own view is the 32-bit one; a value only the 64-bit view holds is
        // found there.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\Only64\\InstallPath", "C:\\64"},
        {"HKEY_LOCAL_MACHINE\\InstallPath", ""},
        {"HKEY_LOCAL_MACHINE", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(readRegistryText(c.reg), c.text) << c.reg;
}

TEST_F(TaskPathTest, RegistryTextAndPathJoinWithOneBackslashBeforeExpansion) {
    // tempPath ends in a backslash; without it the text is what %TEMP% expands to, and the
    // expected strings add their own "\".
    const std::string temp = sim.system.tempPath.substr(0, sim.system.tempPath.size() - 1);
    const char* installPath = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\InstallPath";
    const char* noBackslash = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\NoBackslash";
    const char* expandable = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\Expandable";
    const char* missing = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvan\\AutoUpdate\\Missing";
    struct Case {
        const char* reg;
        const char* path;
        std::string resolved;
    } cases[] = {
        {installPath, "ALUpdate*.log", "C:\\Corvan\\AU\\ALUpdate*.log"},
        {installPath, "\\ALUpdate*.log", "C:\\Corvan\\AU\\ALUpdate*.log"},
        {noBackslash, "ALUpdate*.log", "C:\\Corvan\\AU\\ALUpdate*.log"},
        {noBackslash, "\\ALUpdate*.log", "C:\\Corvan\\AU\\ALUpdate*.log"},
        {installPath, nullptr, "C:\\Corvan\\AU\\"},
        {expandable, "*.log", temp + "\\au\\*.log"},
        // An unreadable value leaves the path alone; nothing at all gives nothing.
        {missing, "E:\\Logs\\*", "E:\\Logs\\*"},
        {missing, nullptr, ""},
        {nullptr, "%TEMP%\\x\\*", temp + "\\x\\*"},
        {nullptr, "%NOSUCHVAR%\\x", "%NOSUCHVAR%\\x"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveTaskPath(c.reg, c.path), c.resolved)
            << (c.reg ? c.reg : "(no reg)") << " + " << (c.path ? c.path : "(no path)");
}

TEST_F(TaskPathTest, ExpansionMustFitIn260Characters) {
    sim.setEnv("LONGFOLDER", "C:\\" + std::string(250, 'f'));
    // "C:\" plus 250 f is 253 characters: adding "\12345" makes 259, which is kept, and "\123456"
    // makes 260, which gives "".
    EXPECT_EQ(resolveTaskPath(nullptr, "%LONGFOLDER%\\12345").size(), 259u);
    EXPECT_EQ(resolveTaskPath(nullptr, "%LONGFOLDER%\\123456"), "");

    // A failing expansion gives "" even for a path with no references, so every path goes through
    // ExpandEnvironmentStringsA.
    sim.core.fail("ExpandEnvironmentStringsA", err::kNotEnoughMemory);
    EXPECT_EQ(resolveTaskPath(nullptr, "E:\\Logs\\*"), "");
}
