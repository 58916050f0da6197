/*
 * Builds a simulated Windows system and the core state its areas share. Core keeps injected
 * failures keyed by call name, or by call and path, counters that end file changes or fill the
 * disk, and one process-wide recursive lock with a condition variable. The SimPlatform constructor
 * picks a recorded version row and derives from it the folders, environment, registry values,
 * event logs and token groups, which tests then extend with keys, links and files. Windows paths
 * map onto a real folder: followLinks resolves simulated links, hostPath places the result under
 * core.root, and windowsPath maps a host path back.
 */
#include "platform/sim/sim_platform.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sim/areas.h"

namespace zep::sim {

std::string upper(const std::string& s) {
    std::string r = s;
    // Goes through unsigned char so bytes above 127 never reach toupper as negative values; the
    // length never changes.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

namespace {
// Kept per thread, so an error set on one thread never changes what another thread reads.
thread_local uint32_t threadLastError = 0;

// A function-local static, so every SimPlatform in the process shares this one lock.
std::recursive_mutex& systemLock() {
    static std::recursive_mutex lock;
    return lock;
}

// condition_variable_any, because the waits hold a unique_lock on a recursive mutex rather than a
// plain mutex.
std::condition_variable_any& systemChanged() {
    static std::condition_variable_any changed;
    return changed;
}

std::string failureKey(const std::string& function, const std::string& path) {
    return function + " " + upper(path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path);
}
}  // namespace

uint32_t Core::lastError() const { return threadLastError; }
void Core::setLastError(uint32_t code) { threadLastError = code; }

bool Core::failing(const std::string& function, const std::string& path) {
    const auto held = hold();
    // onCall runs on every call that asks, whether or not anything fails, with the lock held.
    if (onCall) onCall(function);
    auto it = path.empty() ? failures_.end() : failures_.find(failureKey(function, path));
    // A rule for this call on this path wins; the call-wide rule is read only when no path rule
    // exists.
    if (it == failures_.end()) it = failures_.find(function);
    if (it == failures_.end()) return false;
    // fail(f, c, 2) lets two calls through, counting 2 down to 0, and the third fails.
    if (it->second.successesLeft > 0) {
        --it->second.successesLeft;
        return false;
    }
    setLastError(it->second.code);
    // A failuresLeft of 0 means no limit; otherwise the last counted failure removes the rule:
    // failTimes(f, c, 2) fails two calls and the third succeeds.
    if (it->second.failuresLeft > 0 && --it->second.failuresLeft == 0) failures_.erase(it);
    return true;
}

void Core::fail(const std::string& function, uint32_t code, uint32_t after) {
    const auto held = hold();
    // Replaces any rule for that call, a counted one included, with one that lasts until cleared.
    failures_[function] = Failure{code, after};
}

void Core::failTimes(const std::string& function, uint32_t code, uint32_t times) {
    const auto held = hold();
    // Zero times adds nothing and leaves an existing rule in place.
    if (times > 0) failures_[function] = Failure{code, 0, times};
}

void Core::failOn(const std::string& function, const std::string& path, uint32_t code) {
    const auto held = hold();
    failures_[failureKey(function, path)] = Failure{code, 0};
}

void Core::endFileChangesAfter(uint32_t changes) {
    const auto held = hold();
    fileChanges_ = FileChanges::Counted;
    changesLeft_ = changes;
}

void Core::resumeFileChanges() {
    const auto held = hold();
    fileChanges_ = FileChanges::Allowed;
    // Also empties a disk that was full or filling.
    disk_ = Disk::Roomy;
}

void Core::fillDiskAfter(uint32_t writes) {
    const auto held = hold();
    disk_ = Disk::Filling;
    writesBeforeFull_ = writes;
}

bool Core::diskFull() {
    const auto held = hold();
    // Post-decrement: with writes 2, the first two calls count 2 down to 0 and return false, the
    // third makes the disk Full, and it stays Full until resumeFileChanges.
    if (disk_ == Disk::Filling && writesBeforeFull_-- == 0) disk_ = Disk::Full;
    return disk_ == Disk::Full;
}

size_t Core::writableBytes(size_t size) {
    const auto held = hold();
    if (fileChanges_ == FileChanges::Allowed) return size;
    if (fileChanges_ == FileChanges::Ended) return 0;
    if (changesLeft_ > 0) {
        --changesLeft_;
        return size;
    }
    fileChanges_ = FileChanges::Ended;
    constexpr size_t kPage = 4096;
    // 20000 bytes keep half, 10000, rounded down to whole pages, 8192; any write under 8192 bytes
    // stores nothing.
    return size / 2 / kPage * kPage;
}

bool Core::changeAllowed() {
    const auto held = hold();
    if (fileChanges_ == FileChanges::Allowed) return true;
    if (fileChanges_ == FileChanges::Counted && changesLeft_ > 0) {
        --changesLeft_;
        return true;
    }
    // A cut or deletion with no count left ends changes and does nothing, while a write in that
    // spot may still store some pages.
    fileChanges_ = FileChanges::Ended;
    return false;
}

void Core::clearFailures() {
    const auto held = hold();
    failures_.clear();
}

std::unique_lock<std::recursive_mutex> Core::hold() const {
    // Returned owned, so the caller holds the lock for its scope; being recursive, the same thread
    // may take it again from a nested call.
    return std::unique_lock<std::recursive_mutex>(systemLock());
}

void Core::waitFor(std::unique_lock<std::recursive_mutex>& held, uint32_t milliseconds) const {
    // wait_for unlocks held once and relocks before it returns, so a thread holding the lock twice
    // keeps others out; a timeout and a wake look the same to the caller.
    systemChanged().wait_for(held, std::chrono::milliseconds(milliseconds));
}

void Core::wake() const { systemChanged().notify_all(); }

namespace {

// One row of kRecords: the version answers of one system, whether it reports extended version
// fields, whether Windows is 64-bit, and its Windows and temp folders.
struct Record {
    Recorded id;
    uint32_t platformId, major, minor, build;
    const char* csd;
    uint16_t spMajor, spMinor, suite;
    uint8_t productType;
    bool extended;
    bool is64;
    const char* windir;
    const char* temp;
};

// Version records as the 32-bit program reads them on each system.
const Record kRecords[] = {
    {Recorded::Win95, 1, 4, 0, 0x040003B6, " ", 0, 0, 0, 0, false, false, "C:\\WINDOWS", "C:\\WINDOWS\\TEMP\\"},
    {Recorded::Win98SE, 1, 4, 10, 0x040A08AE, " A ", 0, 0, 0, 0, false, false, "C:\\WINDOWS", "C:\\WINDOWS\\TEMP\\"},
    {Recorded::WinME, 1, 4, 90, 0x045A0BB8, " ", 0, 0, 0, 0, false, false, "C:\\WINDOWS", "C:\\WINDOWS\\TEMP\\"},
    {Recorded::NT4SP6, 2, 4, 0, 1381, "Service Pack 6", 6, 0, 0, 1, true, false, "C:\\WINNT", "C:\\TEMP\\"},
    {Recorded::Win2000, 2, 5, 0, 2195, "Service Pack 4", 4, 0, 0, 1, true, false, "C:\\WINNT", "C:\\DOCUME~1\\support\\LOCALS~1\\Temp\\"},
    {Recorded::XPSP3, 2, 5, 1, 2600, "Service Pack 3", 3, 0, 0x100, 1, true, false, "C:\\WINDOWS", "C:\\DOCUME~1\\support\\LOCALS~1\\Temp\\"},
    {Recorded::Server2003, 2, 5, 2, 3790, "Service Pack 2", 2, 0, 0x12, 3, true, false, "C:\\WINDOWS", "C:\\DOCUME~1\\support\\LOCALS~1\\Temp\\"},
    {Recorded::Vista, 2, 6, 0, 6002, "Service Pack 2", 2, 0, 0x100, 1, true, false, "C:\\Windows", "C:\\Users\\support\\AppData\\Local\\Temp\\"},
    {Recorded::Win7SP1, 2, 6, 1, 7601, "Service Pack 1", 1, 0, 0x100, 1, true, true, "C:\\Windows", "C:\\Users\\support\\AppData\\Local\\Temp\\"},
    {Recorded::Server2008R2, 2, 6, 1, 7601, "Service Pack 1", 1, 0, 0x112, 3, true, true, "C:\\Windows", "C:\\Users\\support\\AppData\\Local\\Temp\\"},
    {Recorded::Win10, 2, 10, 0, 19045, "", 0, 0, 0x100, 1, true, true, "C:\\Windows", "C:\\Users\\support\\AppData\\Local\\Temp\\"},
};

// String data carries its terminating zero: "C:" becomes three bytes.
std::vector<uint8_t> bytesOf(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

}  // namespace

std::map<std::string, SimPlatform::RegKeyNode>& SimPlatform::tree(RegView view) {
    // Only View64 on 64-bit Windows reaches tree [1]; every other request, View64 on 32-bit
    // Windows included, uses tree [0].
    return registryTrees[(view == RegView::View64 && system.is64BitWindows) ? 1 : 0];
}

SimPlatform::SimPlatform(Recorded id, std::string root) : areas_(std::make_unique<Areas>(*this)) {
    // With no root given, a folder with a random name is made in the host temp folder, retried
    // while the name is taken, and kept in ownedRoot_ for the destructor to remove; a root passed
    // in is never removed.
    if (root.empty()) {
        std::random_device random;
        std::filesystem::path made;
        do {
            made = std::filesystem::temp_directory_path() / ("zepsim." + std::to_string(random()));
        } while (!std::filesystem::create_directory(made));
        root = made.generic_string();
        ownedRoot_ = root;
    }
    core.root = root;

    // An id with no row falls back to the first row.
    const Record* r = &kRecords[0];
    for (const Record& rec : kRecords)
        if (rec.id == id) r = &rec;
    OsVersion& v = system.version;
    // Rows with extended set report the larger structure size and set extendedVersion.
    v.infoSize = r->extended ? 156 : 148;
    v.platformId = r->platformId;
    v.major = r->major;
    v.minor = r->minor;
    v.build = r->build;
    v.csdVersion = r->csd;
    v.servicePackMajor = r->spMajor;
    v.servicePackMinor = r->spMinor;
    v.suiteMask = r->suite;
    v.productType = r->productType;
    system.extendedVersion = r->extended;
    system.is64BitWindows = r->is64;

    const std::string windir = r->windir;
    // Rows with platformId 1 (Win95, Win98SE, WinME) get a SYSTEM folder and COMMAND.COM instead
    // of system32 and cmd.exe.
    const bool nine = r->platformId == 1;
    system.windowsDirectory = windir;
    system.systemDirectory = windir + (nine ? "\\SYSTEM" : "\\system32");
    system.tempPath = r->temp;
    // A 32-bit program on 64-bit Windows sees the x86 folder as its Program Files, here and in the
    // Own registry view below.
    const std::string programFiles = r->is64 ? "C:\\Program Files (x86)" : "C:\\Program Files";
    system.mainModulePath = programFiles + "\\Zepscope\\zepcli.exe";
    system.info = SystemInfo{0, 2, 4096, 586, 0x10000, 0x7FFEFFFF, 3, 0};
    system.logicalDrives = 0x4 | 0x8;  // C: and D:
    system.driveTypes = {{'C', 3}, {'D', 5}};
    system.freeBytes = {{'C', 50ull << 30}};

    setEnv("COMPUTERNAME", system.computerName);
    setEnv("USERNAME", system.userName);
    setEnv("SystemDrive", "C:");
    setEnv("SystemRoot", windir);
    setEnv("windir", windir);
    // Every recorded temp path ends in a backslash, which TEMP and TMP leave off.
    setEnv("TEMP", system.tempPath.substr(0, system.tempPath.size() - 1));
    setEnv("TMP", system.tempPath.substr(0, system.tempPath.size() - 1));
    setEnv("ComSpec", system.systemDirectory + (nine ? "\\COMMAND.COM" : "\\cmd.exe"));
    setEnv("ProgramFiles", programFiles);
    setEnv("Path", system.systemDirectory + ";" + windir);
    if (r->is64) setEnv("ProgramFiles(x86)", "C:\\Program Files (x86)");
    if (!nine) setEnv("ALLUSERSPROFILE", r->major >= 6 ? "C:\\ProgramData" : "C:\\Documents and Settings\\All Users");
    // The block starts with the drive-current-directory entry, then each "name=value" in map
    // order, sorted by upper-case name.
    initialEnvironment = {"=C:=C:\\Users\\support"};
    for (const auto& [key, value] : environment) initialEnvironment.push_back(value);

    const std::string cv = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    setString(RegView::Own, cv, "ProgramFilesDir", programFiles);
    setString(RegView::Own, cv, "CommonFilesDir", programFiles + "\\Common Files");
    if (r->is64) {
        setString(RegView::View64, cv, "ProgramFilesDir", "C:\\Program Files");
        setString(RegView::Own, cv, "ProgramW6432Dir", "C:\\Program Files");
    }
    if (!nine) {
        const std::string commonData =
            r->major >= 6 ? "C:\\ProgramData" : "C:\\Documents and Settings\\All Users\\Application Data";
        setString(RegView::Own, cv + "\\Explorer\\User Shell Folders", "Common AppData",
                  r->major >= 6 ? "%ProgramData%" : "%ALLUSERSPROFILE%\\Application Data",
                  regtype::kExpandSz);
        setString(RegView::Own, cv + "\\Explorer\\Shell Folders", "Common AppData", commonData);
        system.commonAppDataFolder = commonData;
        setString(RegView::Own, "HKLM\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                  r->productType == 1 ? "WinNT" : "ServerNT");
        // On 64-bit Windows this value exists only in the 64-bit view.
        setString(r->is64 ? RegView::View64 : RegView::Own, "HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo",
                  "Path", "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe");
        if (r->major >= 6) setEnv("ProgramData", "C:\\ProgramData");
        // The start of a backup file: the newer format's file header, or the older one's
        // header record with its "LfLe" signature.
        const std::string logHeader = r->major >= 6 ? std::string("ElfFile\0", 8) : std::string("\x30\0\0\0LfLe", 8);
        // Each log's bytes are the header followed by the log's name, so backups of different logs
        // differ.
        for (const char* log : {"APPLICATION", "SYSTEM", "SECURITY"}) eventLogs[log] = logHeader + log;
    }
    if (id == Recorded::NT4SP6)
        addKey(RegView::Own, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");

    // Administrators (S-1-5-32-544) present as a deny-only group, as under UAC.
    const Sid everyone = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    const Sid admins = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    tokenGroups = {everyone, admins};

    // Files created under the temp path need this host folder to exist.
    std::filesystem::create_directories(hostPath(system.tempPath));
}

SimPlatform::~SimPlatform() {
    // Only a root this object made is removed, and the error_code overload keeps a failed removal
    // from throwing out of the destructor.
    if (!ownedRoot_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(ownedRoot_, ec);
    }
}

Platform SimPlatform::platform() {
    // The pointers lead into areas_, so they are valid only while this SimPlatform lives.
    Areas& a = *areas_;
    return Platform{&a.system,    &a.environment, &a.registry, &a.files,
                    &a.processes, &a.libraries,   &a.devices,  &a.eventLogs};
}

void SimPlatform::setEnv(const std::string& name, const std::string& value) {
    // Keyed by upper-case name, so setting "Path" and then "PATH" replaces the entry and the
    // stored text takes the later spelling.
    environment[upper(name)] = name + "=" + value;
}

void SimPlatform::addKey(RegView view, const std::string& keyPath) {
    // Creates every key on the way: "HKLM\A\B" makes HKLM, HKLM\A and HKLM\A\B, so subKeys and
    // openPath find the middle keys; an existing node keeps its first spelling.
    auto& t = tree(view);
    std::string path;
    std::stringstream parts(keyPath);
    std::string part;
    while (std::getline(parts, part, '\\')) {
        path += (path.empty() ? "" : "\\") + part;
        auto& node = t[upper(path)];
        if (node.name.empty()) node.name = path;
    }
}

void SimPlatform::setValue(RegView view, const std::string& keyPath, const std::string& name,
                           uint32_t type, const std::vector<uint8_t>& data) {
    addKey(view, keyPath);
    auto& values = tree(view)[upper(keyPath)].values;
    // A value matching without case is replaced in place, keeping its old spelling and list
    // position; a new name is appended, so enumeration follows first-set order.
    for (auto& [n, v] : values)
        if (upper(n) == upper(name)) {
            v = RegValue{type, data};
            return;
        }
    values.emplace_back(name, RegValue{type, data});
}

void SimPlatform::setString(RegView view, const std::string& keyPath, const std::string& name,
                            const std::string& value, uint32_t type) {
    setValue(view, keyPath, name, type, bytesOf(value));
}

void SimPlatform::addLink(const std::string& linkPath, const std::string& target, bool reparsePoint) {
    std::string path = linkPath;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    // "C:\L\" and "C:\L" make the same link; with no backslash, npos + 1 is 0 and the whole path
    // becomes the name.
    links[upper(path)] = Link{path.substr(path.find_last_of('\\') + 1), target, reparsePoint};
}

const SimPlatform::Link* SimPlatform::linkAt(const std::string& windowsPath) const {
    if (links.empty()) return nullptr;
    std::string path = windowsPath;
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return nullptr;
    // The parent is resolved first because links are keyed by the real folder they sit in, so a
    // link reached through another link is still found.
    std::string parent = followLinks(path.substr(0, cut));
    while (!parent.empty() && parent.back() == '\\') parent.pop_back();
    const auto link = links.find(upper(parent + "\\" + path.substr(cut + 1)));
    return link == links.end() ? nullptr : &link->second;
}

void SimPlatform::addFileLink(const std::string& linkPath, const std::string& target) {
    const std::filesystem::path host = hostPath(linkPath);
    std::filesystem::create_directories(host.parent_path());
    // A real host symbolic link to the mapped target; these std::filesystem calls throw when the
    // host refuses, e.g. when the name already exists.
    std::filesystem::create_symlink(hostPath(target), host);
}

void SimPlatform::addHardLink(const std::string& path, const std::string& existing) {
    const std::filesystem::path host = hostPath(path);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::create_hard_link(hostPath(existing), host);
}

namespace {

// The names of a path after its drive, "." and ".." taken away as the system does before it
// looks at the disk: C:\x\s1\..\y gives x, y.
void appendNames(const std::string& path, std::vector<std::string>& names) {
    std::stringstream components(path);
    std::string name;
    while (std::getline(components, name, '\\')) {
        if (name.empty() || name == ".") continue;
        if (name != "..")
            names.push_back(name);
        else if (!names.empty())
            names.pop_back();
    }
}

}  // namespace

std::string SimPlatform::followLinks(const std::string& windowsPath) const {
    constexpr int kMostLinks = 63;
    const std::string p = windowsPath.rfind("\\\\?\\", 0) == 0 ? windowsPath.substr(4) : windowsPath;
    // With no links, or without a drive letter, only the long-path prefix is removed and any "."
    // and ".." stay in.
    if (links.empty() || p.size() < 2 || p[1] != ':') return p;
    std::string drive = p.substr(0, 2);
    std::vector<std::string> names;
    appendNames(p.substr(2), names);
    int followed = 0;
    std::string path = drive;
    for (size_t i = 0; i < names.size(); ++i) {
        path += "\\" + names[i];
        auto link = links.find(upper(path));
        if (link == links.end()) continue;
        // The 64th link on one path gives up and returns the path unresolved, which ends loops of
        // links that point at each other.
        if (++followed > kMostLinks) return p;
        // The target, then the rest of the path; the target may go through links of its own.
        const std::string& target = link->second.target;
        std::vector<std::string> rest(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end());
        names.clear();
        appendNames(target.substr(2), names);
        names.insert(names.end(), rest.begin(), rest.end());
        drive = target.substr(0, 2);
        path = drive;
        // Restarts from the new drive: i wraps to the largest size_t and ++i makes it 0. Link C:\L
        // to D:\T turns C:\L\x\..\y into D:\T\y.
        i = static_cast<size_t>(-1);
    }
    // A trailing separator on the input comes back as one backslash, so a folder path keeps its
    // folder form.
    const bool folderForm = p.back() == '\\' || p.back() == '/';
    return folderForm ? path + "\\" : path;
}

std::string SimPlatform::hostPath(const std::string& windowsPath) const {
    std::string p = followLinks(windowsPath);
    std::string rest;
    if (p.rfind("\\\\?\\", 0) == 0) p = p.substr(4);
    if (p.size() >= 2 && p[1] == ':') {
        // The drive letter is upper-cased, so "c:\x" and "C:\x" share one host file.
        rest = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])))) + p.substr(2);
    } else if (p.rfind("\\\\", 0) == 0) {
        rest = "UNC\\" + p.substr(2);
    } else {
        return p;  // relative: as the C library would open it
    }
    for (char& c : rest)
        if (c == '\\') c = '/';
    return core.root + "/" + rest;
}

std::string SimPlatform::windowsPath(const std::string& host) const {
    std::error_code ec;
    // In one form on either host: forward slashes, and the root's case as a Windows host may
    // spell it otherwise.
    std::string root = std::filesystem::weakly_canonical(core.root, ec).generic_string();
    // The trailing slash makes the prefix test match whole folder names; the test ignores case.
    if (root.empty() || root.back() != '/') root += '/';
    const std::string path = std::filesystem::path(host).generic_string();
    if (path.size() < root.size() || upper(path.substr(0, root.size())) != upper(root)) return {};
    std::string rest = path.substr(root.size());
    for (char& c : rest)
        if (c == '/') c = '\\';
    if (rest.rfind("UNC\\", 0) == 0) return "\\\\" + rest.substr(4);
    // The root itself has no Windows path; a bare drive folder such as <root>/C gives "C:\".
    if (rest.empty()) return {};
    return rest.substr(0, 1) + ":" + (rest.size() > 1 ? rest.substr(1) : "\\");
}

void SimPlatform::writeFile(const std::string& windowsPath, const std::string& content) {
    const std::filesystem::path host = hostPath(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    // Truncates any existing file and writes the bytes unchanged in binary mode.
    std::ofstream(host, std::ios::binary) << content;
}

std::string SimPlatform::readFile(const std::string& windowsPath) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(hostPath(windowsPath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool SimPlatform::exists(const std::string& windowsPath) const {
    std::error_code ec;
    // The error_code overload turns a host error into false rather than an exception.
    return std::filesystem::exists(hostPath(windowsPath), ec);
}

}  // namespace zep::sim
