/*
 * Checks how applyRegistryEnvironment sets PROGRAMFILES, PROGRAMW6432 and COMMON_APPDATA from
 * registry values on a simulated system. Each test edits the recorded registry or environment,
 * applies it once and reads the variables back. A missing key, a value of the wrong type or one
 * too long leaves the variable as it was.
 */
#include "engine/core/driver.h"
#include "support/sim_test.h"

using namespace zep;

namespace {

// Key paths the tests edit; the simulation stores keys upper-cased, which removeValue follows.
const char* const kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char* const kUserShellFolders = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char* const kShellFolders = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

class RegistryEnvironmentTest : public SimTest {
protected:
    // <unset> marks a variable env() does not hold, so absent and empty can be told apart.
    std::string variable(const char* name) {
        std::string value;
        return env().get(name, value) ? value : "<unset>";
    }

    // Erases the first value whose name matches exactly under key in that view, and does nothing
    // if none does.
    void removeValue(RegView view, const std::string& key, const std::string& name) {
        auto& values = sim.tree(view)[sim::upper(key)].values;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it->first == name) {
                values.erase(it);
                return;
            }
    }
};

// With the recorded registry untouched, the 32-bit program folder goes to PROGRAMFILES and the
// 64-bit one to PROGRAMW6432.
TEST_F(RegistryEnvironmentTest, RecordedSystemGivesBothProgramFoldersAndCommonData) {
    applyRegistryEnvironment();
    EXPECT_EQ(variable("PROGRAMFILES"), "C:\\Program Files (x86)");
    EXPECT_EQ(variable("PROGRAMW6432"), "C:\\Program Files");
    EXPECT_EQ(variable("COMMON_APPDATA"), "C:\\ProgramData");
}

TEST_F(RegistryEnvironmentTest, LaterRowsWinWhenTheirValueExists) {
    sim.setString(RegView::Own, kCurrentVersion, "ProgramFilesPath", "E:\\Path32");
    sim.setString(RegView::View64, kCurrentVersion, "ProgramFilesPath", "E:\\Path64");
    removeValue(RegView::View64, kCurrentVersion, "ProgramFilesDir");
    removeValue(RegView::Own, kCurrentVersion, "ProgramW6432Dir");
    removeValue(RegView::Own, kShellFolders, "Common AppData");
    sim.setEnv("ProgramData", "D:\\Data");
    applyRegistryEnvironment();
    EXPECT_EQ(variable("PROGRAMFILES"), "C:\\Program Files (x86)");  // ProgramFilesDir follows ProgramFilesPath
    EXPECT_EQ(variable("PROGRAMW6432"), "E:\\Path64");              // read in the 64-bit view
    EXPECT_EQ(variable("COMMON_APPDATA"), "D:\\Data");              // the expandable value, expanded
}

TEST_F(RegistryEnvironmentTest, UnusableValuesLeaveTheVariableAlone) {
    removeValue(RegView::Own, kShellFolders, "Common AppData");
    sim.setEnv("COMMON_APPDATA", "before");
    struct Case {
        const char* what;
        uint32_t type;
        std::string data;
        const char* expected;
    } cases[] = {
        {"expansion longer than 259 characters", regtype::kExpandSz, "%LONG%", "before"},
        {"expansion of 259 characters", regtype::kExpandSz, "%LONG259%", nullptr},
        {"value over 260 bytes", regtype::kSz, std::string(300, 'v'), "before"},
        {"number", regtype::kDword, std::string("\x01\x02\x03\x04", 4), "before"},
        {"plain string with %ProgramData% kept", regtype::kSz, "%ProgramData%\\x", "%ProgramData%\\x"},
    };
    // LONG expands to 300 characters and LONG259 to 259: the 259-character expansion is taken, the
    // longer one refused.
    sim.setEnv("LONG", std::string(300, 'L'));
    sim.setEnv("LONG259", std::string(259, 'M'));
    for (const Case& c : cases) {
        sim.setEnv("COMMON_APPDATA", "before");
        sim.setValue(RegView::Own, kUserShellFolders, "Common AppData", c.type,
                     std::vector<uint8_t>(c.data.begin(), c.data.end()));
        applyRegistryEnvironment();
        // A null expected stands for the 259-character expansion.
        EXPECT_EQ(variable("COMMON_APPDATA"), c.expected ? c.expected : std::string(259, 'M')) << c.what;
    }
}

// With both registry trees empty and no known folder, PROGRAMW6432 keeps its earlier value and
// COMMON_APPDATA stays unset.
TEST_F(RegistryEnvironmentTest, MissingKeysAreSkipped) {
    sim.registryTrees[0].clear();
    sim.registryTrees[1].clear();
    sim.system.commonAppDataFolder.clear();
    sim.setEnv("PROGRAMW6432", "kept");
    applyRegistryEnvironment();
    EXPECT_EQ(variable("PROGRAMW6432"), "kept");
    EXPECT_EQ(variable("COMMON_APPDATA"), "<unset>");
}

// The product paths all start at COMMON_APPDATA: a view without the folder's value falls back to
// the other view, and then to the folder the system knows.
TEST_F(RegistryEnvironmentTest, CommonAppDataFallsBackToTheOtherViewAndTheKnownFolder) {
    struct Case {
        const char* what;
        const char* in64BitView;  // null: no value there
        const char* knownFolder;  // empty: the system knows none
        const char* expected;
    } cases[] = {
        {"the other view", "E:\\Data64", "C:\\ProgramData", "E:\\Data64"},
        {"the known folder", nullptr, "C:\\ProgramData", "C:\\ProgramData"},
        {"nowhere", nullptr, "", "<unset>"},
    };
    // Each case clears COMMON_APPDATA and every Common AppData value, leaving at most the 64-bit
    // one it sets.
    for (const Case& c : cases) {
        sim.environment.erase("COMMON_APPDATA");
        removeValue(RegView::Own, kUserShellFolders, "Common AppData");
        removeValue(RegView::Own, kShellFolders, "Common AppData");
        removeValue(RegView::View64, kShellFolders, "Common AppData");
        if (c.in64BitView) sim.setString(RegView::View64, kShellFolders, "Common AppData", c.in64BitView);
        sim.system.commonAppDataFolder = c.knownFolder;
        applyRegistryEnvironment();
        EXPECT_EQ(variable("COMMON_APPDATA"), c.expected) << c.what;
    }
}
