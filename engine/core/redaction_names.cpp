/*
 * Collects the names to redact from several sources. These are the system's computer and user name
 * calls, environment variables, the TCP/IP parameters and profile list keys under the local
 * machine key (read in the 64-bit view), and the folders beside the user's own profile folder.
 * Every name goes through addName. It drops empty names, built-in account names and names already
 * held (as names::sameName judges them), so a name that several sources report appears once.
 * readRedactionWords stands apart: it reads a whole word list and splits it into trimmed,
 * non-empty lines.
 */
#include "engine/core/redaction_names.h"

#include "engine/core/system_error_text.h"
#include "platform/file_io.h"
#include "platform/name_rules.h"
#include "platform/platform.h"

namespace zep {

namespace {

// The system's own accounts, groups and profile folders of every Windows version.
constexpr const char* kBuiltInNames[] = {
    "Administrator", "Administrators", "Guest", "Guests", "DefaultAccount", "WDAGUtilityAccount", "SYSTEM",
    "LocalSystem", "LocalService", "LOCAL SERVICE", "NetworkService", "NETWORK SERVICE", "systemprofile",
    "Public", "Default", "Default User", "All Users", "Users", "Everyone", "Authenticated Users", "INTERACTIVE",
    "desktop.ini", "TEMP", "krbtgt", "HomeGroupUser$", "UpdatusUser", "ASPNET", "IUSR", "IWAM", "SUPPORT_388945a0",
};

constexpr const char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char kTcpipParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr size_t kRegistryTextSize = 2048;

std::string registryText(RawHandle key, const std::string& name) {
    RegValue value;
    if (reg().queryValue(key, name, kRegistryTextSize, value) != err::kSuccess) return {};
    // Only string and expandable string values count, and expandable ones are not expanded. A
    // failed query or any other type gives empty text, which addName then skips.
    if (value.type != regtype::kSz && value.type != regtype::kExpandSz) return {};
    std::string text(value.data.begin(), value.data.end());
    // The text is cut at its first NUL, so the terminator and anything after it are dropped.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

std::string lastPart(const std::string& path) {
    std::string trimmed = path;
    while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
    const size_t slash = trimmed.find_last_of("\\/");
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string environmentValue(const char* name) {
    std::string value;
    return env().get(name, value) ? value : std::string();
}

void addName(std::vector<std::string>& names, const std::string& name) {
    if (name.empty() || isBuiltInAccountName(name)) return;
    for (const std::string& known : names)
        if (names::sameName(known, name)) return;
    names.push_back(name);
}

// The users with a profile: the last part of each profile folder the registry lists, and the
// folders beside the running user's own profile.
void addProfileUsers(std::vector<std::string>& users) {
    Registry::Key list;
    if (reg().open(RegRoot::LocalMachine, kProfileList, RegView::View64, regaccess::kRead, list) == err::kSuccess) {
        std::string sid;
        // Each subkey of the profile list is one profile. The last folder of its ProfileImagePath
        // is taken as the user.
        for (uint32_t index = 0; reg().enumKey(list.get(), index, sid) == err::kSuccess; ++index) {
            Registry::Key profile;
            // A profile key that cannot be opened is skipped, and the rest of the list is still
            // read.
            if (reg().openSubKey(list.get(), sid, RegView::View64, regaccess::kQueryValue, profile) != err::kSuccess)
                continue;
            addName(users, lastPart(registryText(profile.get(), "ProfileImagePath")));
        }
    }
    const std::string ownProfile = environmentValue("USERPROFILE");
    const size_t slash = ownProfile.find_last_of('\\');
    // When USERPROFILE is unset or holds no backslash, the neighbouring folders are not searched.
    if (slash == std::string::npos) return;
    FindData found;
    FileSystem::Search search = fs().findFirst(ownProfile.substr(0, slash + 1) + "*", found);
    if (!search) return;
    do {
        if ((found.attributes & attr::kDirectory) && found.name != "." && found.name != "..") addName(users, found.name);
    } while (fs().findNext(search.get(), found));
}

}  // namespace

bool isBuiltInAccountName(const std::string& name) {
    for (const char* builtIn : kBuiltInNames)
        if (names::sameName(name, builtIn)) return true;
    return false;
}

redact::Names gatherRedactionNames() {
    redact::Names names;
    std::string computer;
    if (sys().computerName(computer)) addName(names.hosts, computer);
    // When the system call and COMPUTERNAME give the same name, addName keeps only one.
    addName(names.hosts, environmentValue("COMPUTERNAME"));
    Registry::Key tcpip;
    if (reg().open(RegRoot::LocalMachine, kTcpipParameters, RegView::View64, regaccess::kQueryValue, tcpip) ==
        err::kSuccess) {
        // Both the plain and the "NV" values are read, so a host or domain name that differs
        // between them is redacted in both forms.
        addName(names.hosts, registryText(tcpip.get(), "Hostname"));
        addName(names.hosts, registryText(tcpip.get(), "NV Hostname"));
        addName(names.domains, registryText(tcpip.get(), "Domain"));
        addName(names.domains, registryText(tcpip.get(), "NV Domain"));
        addName(names.domains, registryText(tcpip.get(), "DhcpDomain"));
    }
    addName(names.domains, environmentValue("USERDNSDOMAIN"));
    // For a local account the NetBIOS domain is the computer's own name, already a host.
    const std::string netbiosDomain = environmentValue("USERDOMAIN");
    bool isHost = false;
    // For a local account, USERDOMAIN equals the computer name. That name then stays only among
    // the hosts and is not added again as a domain.
    for (const std::string& host : names.hosts) isHost = isHost || names::sameName(host, netbiosDomain);
    if (!isHost) addName(names.domains, netbiosDomain);
    std::string user;
    if (sys().userName(user)) addName(names.users, user);
    // Like the computer name, the user name is taken from both the system call and the
    // environment, and duplicates fall away in addName.
    addName(names.users, environmentValue("USERNAME"));
    addProfileUsers(names.users);
    return names;
}

bool readRedactionWords(const std::string& path, std::vector<std::string>& words, std::string& error) {
    File file = fs().open(path, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    if (!file) {
        error = "The word list " + path + " cannot be read (" + systemErrorText(sys().lastError()) + ").";
        return false;
    }
    std::string text;
    // The whole list is read into memory before it is split.
    if (!readToEnd(file.get(), 1 << 16, [&](const char* bytes, size_t count) { text.append(bytes, count); })) {
        error = "The word list " + path + " cannot be read (" + systemErrorText(sys().lastError()) + ").";
        return false;
    }
    // A leading UTF-8 byte order mark is dropped, so the first word does not carry it.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t at = 0;
    // The loop runs once more when at equals the size, so a last line without '\n' is read. "a\nb"
    // yields "a" and "b"; "a\n" yields "a" and an empty line, which is skipped.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        // Spaces, tabs and carriage returns are trimmed from both ends, which handles CRLF lines
        // while keeping spaces inside a word. Words are appended to whatever words already holds.
        const size_t first = word.find_first_not_of(" \t\r");
        const size_t last = word.find_last_not_of(" \t\r");
        if (first != std::string::npos) words.push_back(word.substr(first, last - first + 1));
        at = end + 1;
    }
    return true;
}

}  // namespace zep
