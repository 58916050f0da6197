#pragma once
// A simulated Windows system for tests: recorded answers of real systems, a registry with
// both views, an environment, files mapped onto a real folder, scripted child programs and
// devices, and failures on demand with chosen error codes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zep::sim {

enum class Recorded {
    Win95, Win98SE, WinME, NT4SP6, Win2000, XPSP3, Server2003, Vista, Win7SP1, Server2008R2, Win10
};

// State shared by the simulated areas.
struct Core {
    // Files live under this real folder: C:\a\b is <root>/C/a/b, \\srv\share\x is <root>/UNC/srv/share/x.
    std::string root;

    // The calling thread's last error, as GetLastError keeps one per thread.
    uint32_t lastError() const;
    void setLastError(uint32_t code);

    // True (and the last error set) when the named call is told to fail, for any file or for
    // the one it works on (path: a Windows path).
    bool failing(const std::string& function, const std::string& path = {});
    // The named call fails with that code until cleared, after succeeding `after` more times.
    void fail(const std::string& function, uint32_t code, uint32_t after = 0);
    // The named call fails with that code the next `times` times, then works again.
    void failTimes(const std::string& function, uint32_t code, uint32_t times);
    // The named call fails with that code on one file only (CreateFileA, ReadFile, WriteFile).
    void failOn(const std::string& function, const std::string& path, uint32_t code);
    void clearFailures();
    // Told of each call that could be made to fail, by that name, before it is answered: a test
    // acts at a chosen moment of a task (it runs with the lock of the system held).
    std::function<void(const std::string& function)> onCall;

    // The process ending at a chosen moment, as the files see it: after `changes` more writes,
    // cuts and deletions (WriteFile, SetEndOfFile, DeleteFileA) the next write stores the whole
    // pages of its first half (a kill lands between the pages of a write, so one of a page or less
    // stores nothing), and from then on no change reaches the disk (each call fails).
    // resumeFileChanges lets them through again.
    void endFileChangesAfter(uint32_t changes);
    void resumeFileChanges();
    // The bytes of a write of size that reach the disk; a cut or deletion goes through when true.
    size_t writableBytes(size_t size);
    bool changeAllowed();

    // A disk that fills up: after `writes` more writes, a write that would make its file longer
    // fails with ERROR_DISK_FULL, while writing over bytes a file already holds still works.
    // resumeFileChanges empties it again.
    void fillDiskAfter(uint32_t writes);
    // Counts one write; true when it may not make its file longer.
    bool diskFull();

    // The one lock of the simulated system: every area holds it while it reads or changes its
    // tables, so that several threads may call the system at once, as they may call Windows.
    // It may be taken again by the thread that holds it (a scripted program calls the system).
    std::unique_lock<std::recursive_mutex> hold() const;
    // Waits on the lock that hold() took (held once) until woken or time has passed on the host's
    // clock; wake() wakes every such wait.
    void waitFor(std::unique_lock<std::recursive_mutex>& held, uint32_t milliseconds) const;
    void wake() const;

private:
    struct Failure {
        uint32_t code;
        uint32_t successesLeft;
        uint32_t failuresLeft = 0;  // 0: until cleared
    };
    std::map<std::string, Failure> failures_;  // key: the function, or the function and a path
    enum class FileChanges { Allowed, Counted, Ended };
    FileChanges fileChanges_ = FileChanges::Allowed;
    uint32_t changesLeft_ = 0;
    enum class Disk { Roomy, Filling, Full };
    Disk disk_ = Disk::Roomy;
    uint32_t writesBeforeFull_ = 0;
};

struct SimSystemState {
    bool is64BitWindows = false;
    bool extendedVersion = true;
    OsVersion version;
    std::string computerName = "PC042";
    std::string userName = "support";
    SystemInfo info;
    uint32_t logicalDrives = 0;
    std::map<char, uint32_t> driveTypes;
    std::map<char, uint64_t> freeBytes;
    std::string tempPath;
    std::string windowsDirectory;
    std::string commonAppDataFolder;  // the known folder; empty: the system has none
    std::string systemDirectory;
    std::string mainModulePath;
    std::string currentDirectory = "C:\\Users\\support";
    uint32_t codePage = 1252;
    std::vector<uint8_t> dbcsLeadBytes;  // lead-byte values of a double-byte code page
    // The OEM code page, in which commands print: 437 (its table in the simulated conversion),
    // or the ANSI code page's number to share its conversion.
    uint32_t oemCodePage = 437;
    uint32_t tick = 1000;
    uint32_t tickStep = 0;  // added to the clock at every tickCount() call
    UtcTime now{2012, 10, 3, 14, 15, 2};
    // The time zone: minutes that local time is ahead of UTC, the same all year.
    int32_t utcOffsetMinutes = 0;
    bool fsRedirectionDisabled = false;
    // Waits for a pipe that stays silent also pass on the host's clock, so that another thread
    // can act meanwhile (by default they only move the simulated clock on, at once).
    bool waitsTakeRealTime = false;
};

class SimPlatform {
public:
    explicit SimPlatform(Recorded system = Recorded::Win7SP1, std::string root = {});
    ~SimPlatform();
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    Platform platform();

    Core core;
    SimSystemState system;

    // Environment: current variables (names compared without case) and the block as it was
    // when the engine loaded.
    std::map<std::string, std::string> environment;  // key: upper-case name
    std::vector<std::string> initialEnvironment;
    void setEnv(const std::string& name, const std::string& value);

    // Registry: "HKLM\SOFTWARE\..." paths; on 32-bit systems both views are one tree.
    void setValue(RegView view, const std::string& keyPath, const std::string& name, uint32_t type,
                  const std::vector<uint8_t>& data);
    void setString(RegView view, const std::string& keyPath, const std::string& name,
                   const std::string& value, uint32_t type = regtype::kSz);
    void addKey(RegView view, const std::string& keyPath);
    struct RegKeyNode {
        std::string name;  // the key path as first written
        std::vector<std::pair<std::string, RegValue>> values;
        uint32_t openError = 0;  // non-zero: opening this key fails with this code
    };
    // Two trees: [0] the process's own (32-bit) view, [1] the 64-bit view. Keys are upper case.
    std::map<std::string, RegKeyNode> registryTrees[2];
    std::map<std::string, RegKeyNode>& tree(RegView view);

    // Files: the host path of a Windows path (its links followed), the Windows path of a host
    // path under the root (empty for any other); helpers that make real files for a test.
    std::string hostPath(const std::string& windowsPath) const;
    std::string windowsPath(const std::string& hostPath) const;
    void writeFile(const std::string& windowsPath, const std::string& content);
    std::string readFile(const std::string& windowsPath) const;
    bool exists(const std::string& windowsPath) const;

    // Symbolic links and junctions to folders. A link is listed in its folder as a folder of its
    // own name; a path through it leads to its target. reparsePoint false: the search does not
    // mark it as a reparse point, as Wine leaves host links unmarked.
    struct Link {
        std::string name;    // as listed
        std::string target;  // a Windows path
        bool reparsePoint = true;
    };
    // Key: the upper-case path of the link, in a folder reached without links.
    std::map<std::string, Link> links;
    void addLink(const std::string& linkPath, const std::string& target, bool reparsePoint = true);
    // The link that path names itself (its last part), or null.
    const Link* linkAt(const std::string& windowsPath) const;
    // Links to files, made on the host: a symbolic link (what opens it without kOpenReparsePoint
    // reaches its target, which need not exist) and a second name of an existing file.
    void addFileLink(const std::string& linkPath, const std::string& target);
    void addHardLink(const std::string& path, const std::string& existing);
    // The path with every link on it followed and "." and ".." taken away, as the system reads it;
    // a path that goes through more than 63 links stays as it is (it leads nowhere).
    std::string followLinks(const std::string& windowsPath) const;

    // Token of the process: group identifiers in list order.
    std::vector<Sid> tokenGroups;

    // Libraries that load by full path: path (case-insensitive) -> exported functions.
    std::map<std::string, std::map<std::string, void*>> libraries;

    // Child programs: the first word of the command line (lower case, without ".exe") ->
    // what the program does with its output pipe.
    struct ChildContext {
        std::string applicationName;
        std::string commandLine;
        std::string currentDirectory;  // empty: the parent's
        std::function<void(const std::string& bytes)> write;  // appends to the output pipe
        // Still holds the output pipe when it returns, and is listed among the running
        // processes until it is ended (with its job, or with its process tree).
        bool keepRunning = false;
        // Runs for this many milliseconds of the host's clock (its output is written at once)
        // and then ends by itself, closing its end of the output pipe; 0: ends at once, unless
        // keepRunning.
        uint32_t runsForMs = 0;
        uint32_t exitCode = 0;  // what the program returns when it ends by itself
        uint32_t processId = 0;
        // Write ends of other pipes that were inheritable when it started: it holds them, as
        // its own, for as long as it runs.
        size_t otherPipesInherited = 0;
        SimPlatform* sim = nullptr;
    };
    std::map<std::string, std::function<void(ChildContext&)>> programs;
    std::vector<ChildContext> started;  // every child started, for inspection

    // Snapshots of processes, modules (per process id) and threads.
    std::vector<ProcessEntry> processList;
    std::map<uint32_t, uint64_t> processStartTimes;  // process id -> creation time (FILETIME)
    std::vector<uint32_t> endedProcesses;            // ended by their job or their process tree, in order
    std::map<uint32_t, std::vector<ModuleEntry>> moduleLists;
    std::vector<ThreadEntry> threadList;
    std::map<uint32_t, uint32_t> priorityClasses;  // process id -> class; missing: cannot open

    // Devices: name (e.g. "\\.\PXAOnAccess") -> handler of control codes.
    struct DeviceModel {
        uint32_t openError = 0;  // non-zero: opening fails with this code
        std::function<bool(uint32_t code, void* out, uint32_t outSize, uint32_t& returned,
                           uint32_t& error)>
            control;
    };
    std::map<std::string, DeviceModel> devices;

    // Event logs: upper-case log name (e.g. "APPLICATION") -> the bytes its backup file holds.
    std::map<std::string, std::string> eventLogs;
    // Called while a backup is being written, as the moment a user may press Stop during it.
    std::function<void()> duringEventLogBackup;

    // Version resources: Windows path (without the long-path prefix) -> sub-block (as given to
    // VerQueryValueA, e.g. "\\VarFileInfo\\Translation") -> the value's bytes.
    std::map<std::string, std::map<std::string, std::string>> versionResources;

    struct Areas;

private:
    std::unique_ptr<Areas> areas_;
    std::string ownedRoot_;
};

// Registry key path helpers for the simulated tree.
std::string upper(const std::string& s);

}  // namespace zep::sim
