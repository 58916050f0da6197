#pragma once
// Child processes with redirected pipes, tool-help snapshots and the process token.
#include <cstdint>
#include <string>
#include <vector>

#include "handle.h"

namespace zep {

// The tool-help functions bound by name (CreateToolhelp32Snapshot, Process32First/Next,
// Module32First/Next, Thread32First/Next); opaque addresses from Libraries::procAddress.
struct ToolhelpFunctions {
    void* createSnapshot = nullptr;
    void* processFirst = nullptr;
    void* processNext = nullptr;
    void* moduleFirst = nullptr;
    void* moduleNext = nullptr;
    void* threadFirst = nullptr;
    void* threadNext = nullptr;
};

namespace snapshot {
constexpr uint32_t kProcesses = 2, kThreads = 4, kModules = 8;
}

struct ProcessEntry {
    uint32_t processId = 0;
    uint32_t threadCount = 0;
    uint32_t parentProcessId = 0;
    int32_t priorityBase = 0;
    std::string exeFile;
};

struct ModuleEntry {
    uint32_t globalUsage = 0;
    uint32_t processUsage = 0;
    uint64_t baseAddress = 0;
    uint32_t baseSize = 0;
    std::string name;
    std::string path;
};

struct ThreadEntry {
    uint32_t threadId = 0;
    uint32_t ownerProcessId = 0;
    int32_t basePriority = 0;
    int32_t deltaPriority = 0;
};

// A security identifier as its bytes.
using Sid = std::vector<uint8_t>;

struct ChildStart {
    const std::string* applicationName = nullptr;  // none: the first word of the command line
    std::string commandLine;
    RawHandle stdOutput = 0;  // also standard error
    RawHandle stdInput = 0;
    std::string currentDirectory;  // empty: the parent's
};

class Processes {
public:
    virtual ~Processes() = default;
    // Closes any handle of this area (pipe end, process, thread, snapshot, token, job).
    [[nodiscard]] virtual bool close(RawHandle h) = 0;
    using Handle = UniqueHandle<Processes, &Processes::close>;

    // CreatePipe with inheritable ends (platform default size).
    virtual bool createPipe(Handle& read, Handle& write) = 0;
    virtual bool setInheritable(RawHandle h, bool inheritable) = 0;
    // A job that kills its processes when it is closed or terminated; none when the system
    // cannot make one or will not set it to end its processes on close.
    virtual Handle createKillJob() = 0;
    virtual bool terminateJob(RawHandle job) = 0;
    // CreateProcessA with handle inheritance, CREATE_NO_WINDOW, the parent's environment and
    // current directory, STARTF_USESTDHANDLES; the child is placed in job (when given) before
    // it runs, and inJob tells whether it is. Returns the process handle (its first thread's
    // handle is closed at once).
    virtual Handle createProcess(const ChildStart& start, RawHandle job, bool& inJob) = 0;
    // Ends the process and every process it started, directly or through others, that still
    // runs: for a process outside a kill job. True when the process itself was ended.
    virtual bool endProcessTree(RawHandle process) = 0;
    // Waits at most timeoutMs for the process to end; true when it has ended.
    virtual bool waitForExit(RawHandle process, uint32_t timeoutMs) = 0;
    // GetExitCodeProcess of a process that has ended.
    virtual bool exitCode(RawHandle process, uint32_t& code) = 0;
    // Waits until the pipe holds data or has reached its end, at most timeoutMs.
    // Returns true when a read will not block.
    virtual bool waitReadable(RawHandle pipe, uint32_t timeoutMs) = 0;
    virtual bool read(RawHandle pipe, void* buffer, uint32_t size, uint32_t& done) = 0;
    [[nodiscard]] virtual bool write(RawHandle pipe, const void* buffer, uint32_t size, uint32_t& done) = 0;

    // Tool-help, through the functions bound by name.
    virtual Handle createSnapshot(const ToolhelpFunctions& f, uint32_t flags, uint32_t pid) = 0;
    virtual bool processFirst(const ToolhelpFunctions& f, RawHandle snap, ProcessEntry& e) = 0;
    virtual bool processNext(const ToolhelpFunctions& f, RawHandle snap, ProcessEntry& e) = 0;
    virtual bool moduleFirst(const ToolhelpFunctions& f, RawHandle snap, ModuleEntry& e) = 0;
    virtual bool moduleNext(const ToolhelpFunctions& f, RawHandle snap, ModuleEntry& e) = 0;
    virtual bool threadFirst(const ToolhelpFunctions& f, RawHandle snap, ThreadEntry& e) = 0;
    virtual bool threadNext(const ToolhelpFunctions& f, RawHandle snap, ThreadEntry& e) = 0;
    // OpenProcess with every access right, and GetPriorityClass (0 on failure).
    virtual Handle openProcess(uint32_t pid) = 0;
    virtual uint32_t priorityClass(RawHandle process) = 0;

    // The process token.
    virtual Handle openProcessToken(uint32_t desiredAccess) = 0;
    // GetTokenInformation(TokenGroups): with fetch false, the size request (it must fail
    // with kInsufficientBuffer and give the size); with fetch true, the groups' identifiers.
    virtual bool tokenGroups(RawHandle token, bool fetch, uint32_t& size, std::vector<Sid>& groups) = 0;
    // AllocateAndInitializeSid for the NT authority with the given sub-authorities.
    virtual bool ntAuthoritySid(const std::vector<uint32_t>& subAuthorities, Sid& out) = 0;
    virtual bool lookupPrivilege(const std::string& name, uint64_t& luid) = 0;
    // AdjustTokenPrivileges with one entry; returns the error code (0 on success).
    virtual uint32_t adjustPrivilege(RawHandle token, uint64_t luid, uint32_t attributes) = 0;
};

namespace tokenaccess {
constexpr uint32_t kQuery = 0x0008, kAdjustPrivileges = 0x0020;
}

}  // namespace zep
