// Process environment variables taken from the registry before a run.
#include <cstring>

#include "engine/core/driver.h"
#include "platform/platform.h"

namespace zep {
namespace {

constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kUserShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

constexpr const char* kCommonAppData = "COMMON_APPDATA";

struct EnvironmentRow {
    const char* variable;
    const char* key;  // under HKEY_LOCAL_MACHINE
    const char* valueName;
    RegView view;
};

// Applied in this order: a later row that finds its value overwrites an earlier one.
const EnvironmentRow kRows[] = {
    {"PROGRAMFILES", kCurrentVersion, "ProgramFilesPath", RegView::Own},
    {"PROGRAMFILES", kCurrentVersion, "ProgramFilesDir", RegView::Own},
    {"PROGRAMW6432", kCurrentVersion, "ProgramFilesPath", RegView::View64},
    {"PROGRAMW6432", kCurrentVersion, "ProgramFilesDir", RegView::View64},
    {"PROGRAMW6432", kCurrentVersion, "ProgramW6432Dir", RegView::Own},
    {"COMMON_APPDATA", kUserShellFolders, "Common AppData", RegView::Own},
    {"COMMON_APPDATA", kShellFolders, "Common AppData", RegView::Own},
};

constexpr size_t kValueBuffer = 260;
// The expansion must fit a buffer of 260 characters with its terminating NUL.
constexpr size_t kMaxExpanded = 259;

// The text of a string value: its bytes up to the first NUL.
std::string textOf(const RegValue& value) {
    std::string text(value.data.begin(), value.data.end());
    return text.substr(0, text.find('\0'));
}

void applyRow(const EnvironmentRow& row) {
    Registry::Key key;
    if (reg().open(RegRoot::LocalMachine, row.key, row.view, regaccess::kQueryValue, key) != err::kSuccess) return;
    RegValue value;
    if (reg().queryValue(key.get(), row.valueName, kValueBuffer, value) != err::kSuccess) return;
    if (value.type == regtype::kSz) {
        env().set(row.variable, textOf(value));
    } else if (value.type == regtype::kExpandSz) {
        std::string expanded;
        if (env().expand(textOf(value), expanded) && expanded.size() <= kMaxExpanded) env().set(row.variable, expanded);
    }
}

}  // namespace

void applyRegistryEnvironment() {
    for (const EnvironmentRow& row : kRows) applyRow(row);
    // Without COMMON_APPDATA every product path of the configuration is lost. A registry view
    // that lacks the folder's value is not the last word: the other view may hold it, and the
    // system always knows the folder itself.
    std::string commonAppData;
    if (env().get(kCommonAppData, commonAppData)) return;
    for (const EnvironmentRow& row : kRows) {
        if (std::strcmp(row.variable, kCommonAppData) != 0) continue;
        EnvironmentRow otherView = row;
        otherView.view = RegView::View64;
        applyRow(otherView);
    }
    if (env().get(kCommonAppData, commonAppData)) return;
    if (sys().commonAppDataFolder(commonAppData)) env().set(kCommonAppData, commonAppData);
}

}  // namespace zep
