/*
 * Declares one class for each platform area, each built on a shared SimPlatform, plus Areas, which
 * builds all eight from that one object. Each area keeps a reference to the SimPlatform rather
 * than state of its own. The areas that hand out handles each keep their own table from handle to
 * record and number new handles upward from their own base: 0x100 for keys, 0x1000 for files,
 * 0x2000 for processes, 0x3000 for libraries and 0x4000 for devices. A handle is therefore
 * understood only by the area that made it. The device and environment code shown calls
 * s_.core.hold() before it reads or changes the shared state and keeps the result for the whole
 * call.
 */
#pragma once
#include <chrono>
// The simulated areas; each answers from the state of its SimPlatform.
#include "platform/sim/sim_platform.h"

namespace zep::sim {

// Answers system queries such as versions, folders, clocks and code pages from the SimPlatform
// instead of the host, so the results do not depend on the machine the engine runs on.
class SimSystem final : public System {
public:
    explicit SimSystem(SimPlatform& s) : s_(s) {}
    uint32_t lastError() override;
    void setLastError(uint32_t code) override;
    std::string errorMessage(uint32_t code) override;
    bool version(OsVersion& out, bool extended) override;
    bool computerName(std::string& out) override;
    bool userName(std::string& out) override;
    SystemInfo systemInfo() override;
    uint32_t logicalDrives() override;
    uint32_t driveType(const std::string& rootPath) override;
    uint32_t tempPath(std::string& out) override;
    bool windowsDirectory(std::string& out) override;
    bool systemDirectory(std::string& out) override;
    bool systemWow64Directory(std::string& out) override;
    bool commonAppDataFolder(std::string& out) override;
    bool currentDirectory(std::string& out) override;
    bool mainModulePath(std::string& out) override;
    bool isWow64() override;
    bool isWow64Process() override;
    bool disableFsRedirection() override;
    uint32_t tickCount() override;
    UtcTime utcNow() override;
    bool localFileTime(uint64_t utc, uint64_t& local) override;
    void sleep(uint32_t milliseconds) override;
    uint32_t ansiCodePage() override;
    bool isDbcsLeadByte(uint8_t byte) override;
    bool ansiToUtf16(const char* bytes, size_t count, std::u16string& out) override;
    bool oemToUtf16(const char* bytes, size_t count, std::u16string& out) override;
    bool unicodeToAnsi(uint32_t codePoint, std::string& bytes) override;
    bool codePageToUtf16(uint32_t codePage, const char* bytes, size_t count, std::u16string& out) override;
    bool isTextUnicode(const void* bytes, size_t count) override;

private:
    SimPlatform& s_;
};

// Keeps no state of its own: the variables live in the SimPlatform, keyed by upper-cased name;
// environment.cpp shows how each entry is stored and how text is expanded.
class SimEnvironment final : public Environment {
public:
    explicit SimEnvironment(SimPlatform& s) : s_(s) {}
    bool get(const std::string& name, std::string& value) override;
    bool set(const std::string& name, const std::string& value) override;
    bool expand(const std::string& text, std::string& out) override;
    std::vector<std::string> initialBlock() override;

private:
    SimPlatform& s_;
};

// Each open key is a record in open_ that holds its view and its upper-cased path. node() is given
// only that record, so the path and view are what locate the key for every later query.
class SimRegistry final : public Registry {
public:
    explicit SimRegistry(SimPlatform& s) : s_(s) {}
    bool close(RawHandle key) override;
    uint32_t open(RegRoot root, const std::string& subKey, RegView view, uint32_t access,
                  Key& out) override;
    uint32_t openSubKey(RawHandle parent, const std::string& name, RegView view, uint32_t access,
                        Key& out) override;
    uint32_t queryValue(RawHandle key, const std::string& name, size_t maxSize,
                        RegValue& out) override;
    uint32_t valueSize(RawHandle key, const std::string& name, uint32_t& size) override;
    uint32_t queryInfo(RawHandle key, RegKeyInfo& out) override;
    uint32_t enumKey(RawHandle key, uint32_t index, std::string& name) override;
    uint32_t enumValue(RawHandle key, uint32_t index, uint32_t nameSize, uint32_t dataSize,
                       std::string& name, RegValue& out) override;

private:
    struct OpenKey {
        RegView view;
        std::string path;  // upper case
        // The subkey names, listed at the first question about them (a key of many subkeys
        // is enumerated without a walk of the tree per index).
        std::vector<std::string> subKeys;
        // Separates a key that has not been listed yet from one whose list came out empty, so a
        // key with no subkeys is not listed again on every question.
        bool subKeysListed = false;
    };
    SimPlatform& s_;
    // The records of the open key handles, by handle.
    std::map<RawHandle, OpenKey> open_;
    // Key handles count upward from 0x100, apart from the bases that the other areas use.
    RawHandle next_ = 0x100;
    uint32_t openPath(const std::string& path, bool isRoot, RegView view, Key& out);
    const std::vector<std::string>& subKeys(OpenKey& k);
    const SimPlatform::RegKeyNode* node(const OpenKey& k);
    // Gives the value through a pointer to const into the simulated state rather than as a copy,
    // and returns a Win32 error code as its result.
    uint32_t lookUpValue(RawHandle key, const std::string& name, const RegValue*& out);
};

// The simulated files are real host files. identities_ and fds_ refer to host paths and host
// descriptors, and eventlog.cpp reaches a file through s_.hostPath and a std::ofstream.
class SimFiles final : public FileSystem {
public:
    explicit SimFiles(SimPlatform& s) : s_(s) {}
    ~SimFiles() override;
    bool close(RawHandle file) override;
    bool findClose(RawHandle search) override;
    File open(const std::string& path, uint32_t desiredAccess, uint32_t shareMode,
              Disposition disposition, uint32_t flagsAndAttributes) override;
    bool read(RawHandle file, void* buffer, uint32_t size, uint32_t& done) override;
    bool write(RawHandle file, const void* buffer, uint32_t size, uint32_t& done) override;
    bool seek(RawHandle file, int64_t offset, Seek from, uint64_t* position) override;
    bool size(RawHandle file, uint64_t& out) override;
    bool timeAndAttributes(RawHandle file, uint64_t& lastWriteTime, uint32_t& attributes) override;
    bool openFilesCanBeDeleted() override;
    bool setEndOfFile(RawHandle file) override;
    bool flush(RawHandle file) override;
    uint32_t attributes(const std::string& path) override;
    bool pathInformation(const std::string& path, FindData& out) override;
    bool identity(const std::string& path, FileIdentity& out) override;
    bool facts(RawHandle file, OpenFileFacts& out) override;
    bool finalPath(const std::string& path, std::string& out) override;
    bool createDirectory(const std::string& path, const std::string& templateDir) override;
    bool removeDirectory(const std::string& path) override;
    bool deleteFile(const std::string& path) override;
    bool moveFile(const std::string& from, const std::string& to) override;
    bool longPathName(const std::string& path, std::string& out) override;
    Search findFirst(const std::string& pattern, FindData& out) override;
    bool findNext(RawHandle search, FindData& out) override;
    bool diskFreeBytes(const std::string& root, uint64_t& totalFree) override;
    bool versionInfo(const std::string& path, std::vector<uint8_t>& block) override;
    bool queryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                           std::string& value) override;

private:
    // One search begun by findFirst: its entries are held in the record, and next is the index of
    // the entry that findNext hands out next.
    struct Search_ {
        std::vector<FindData> entries;
        size_t next = 0;
    };
    void addLinks(const std::string& folder, const std::string& mask, std::vector<FindData>& entries);
    SimPlatform& s_;
    std::map<RawHandle, int> fds_;  // the handles of this object, kept in a shared table
    std::map<RawHandle, Search_> searches_;
    std::map<std::string, uint64_t> identities_;  // real host path -> file index
    // A single counter serves both the file table and the search table, starting at 0x1000.
    RawHandle next_ = 0x1000;
};

// Pipe ends, child processes, jobs, snapshots, tokens and opened processes are all entries of
// objects_, told apart by their Kind. find takes a handle together with the Kind the caller
// expects.
class SimProcesses final : public Processes {
public:
    explicit SimProcesses(SimPlatform& s) : s_(s) {}
    bool close(RawHandle h) override;
    bool createPipe(Handle& read, Handle& write) override;
    bool setInheritable(RawHandle h, bool inheritable) override;
    Handle createKillJob() override;
    bool terminateJob(RawHandle job) override;
    Handle createProcess(const ChildStart& start, RawHandle job, bool& inJob) override;
    bool endProcessTree(RawHandle process) override;
    bool waitForExit(RawHandle process, uint32_t timeoutMs) override;
    bool exitCode(RawHandle process, uint32_t& code) override;
    bool waitReadable(RawHandle pipe, uint32_t timeoutMs) override;
    bool read(RawHandle pipe, void* buffer, uint32_t size, uint32_t& done) override;
    bool write(RawHandle pipe, const void* buffer, uint32_t size, uint32_t& done) override;
    Handle createSnapshot(const ToolhelpFunctions& f, uint32_t flags, uint32_t pid) override;
    bool processFirst(const ToolhelpFunctions& f, RawHandle snap, ProcessEntry& e) override;
    bool processNext(const ToolhelpFunctions& f, RawHandle snap, ProcessEntry& e) override;
    bool moduleFirst(const ToolhelpFunctions& f, RawHandle snap, ModuleEntry& e) override;
    bool moduleNext(const ToolhelpFunctions& f, RawHandle snap, ModuleEntry& e) override;
    bool threadFirst(const ToolhelpFunctions& f, RawHandle snap, ThreadEntry& e) override;
    bool threadNext(const ToolhelpFunctions& f, RawHandle snap, ThreadEntry& e) override;
    Handle openProcess(uint32_t pid) override;
    uint32_t priorityClass(RawHandle process) override;
    Handle openProcessToken(uint32_t desiredAccess) override;
    bool tokenGroups(RawHandle token, bool fetch, uint32_t& size, std::vector<Sid>& groups) override;
    bool ntAuthoritySid(const std::vector<uint32_t>& subAuthorities, Sid& out) override;
    bool lookupPrivilege(const std::string& name, uint64_t& luid) override;
    uint32_t adjustPrivilege(RawHandle token, uint64_t luid, uint32_t attributes) override;

    // Public, beside the interface, so that a test can prepare it or read it.
    std::vector<std::string> enabledPrivileges;

private:
    // The contents of one pipe, shared through shared_ptr by both of its ends and by heldPipes_,
    // so it lives until the last of them lets go. readPos marks how far reads have gone in data.
    struct Pipe {
        std::string data;
        size_t readPos = 0;
        int writers = 0;  // open write ends (the runner's and the child's)
    };
    // One record for every kind of handle; only some of its fields apply to each kind.
    struct Object {
        enum Kind { PipeRead, PipeWrite, Process, Job, Snapshot, Token, OpenedProcess } kind;
        std::shared_ptr<Pipe> pipe;
        uint32_t flags = 0;
        uint32_t pid = 0;
        uint32_t exitCode = 0;
        size_t cursor = 0;
        std::vector<uint32_t> members = {};  // a job's processes
        bool inheritable = true;             // a pipe end: a child started now gets a copy
    };
    void markEnded(uint32_t processId);
    // The write ends a running child holds: its own output pipe and every inheritable write end
    // the starting process had open when it started, as a Windows child inherits them. Each
    // keeps its pipe from reaching its end until the child ends.
    std::map<uint32_t, std::vector<std::shared_ptr<Pipe>>> heldPipes_;
    void releasePipes(uint32_t processId);
    // A program that runs for a while, until end.
    struct Timed {
        uint32_t processId;
        // Measured on the steady clock, so changes to the wall-clock time do not move a program's
        // end.
        std::chrono::steady_clock::time_point end;
    };
    std::vector<Timed> timed_;
    // Ends the timed programs whose time is up; the milliseconds until the next one's end.
    uint32_t endTimedPrograms();
    SimPlatform& s_;
    // Every handle of this area, whatever its kind, in one table.
    std::map<RawHandle, Object> objects_;
    // Handles count upward from 0x2000; the ids of simulated children count from 4000.
    RawHandle next_ = 0x2000;
    uint32_t nextProcessId_ = 4000;
    uint64_t clock_ = 130000000000000000;  // start times of the children, one tick apart
    RawHandle add(Object o);
    Object* find(RawHandle h, Object::Kind kind);
};

// loaded_ maps each library handle to the path it was loaded from. pinLibraryOf does nothing and
// always returns true.
class SimLibraries final : public Libraries {
public:
    explicit SimLibraries(SimPlatform& s) : s_(s) {}
    bool free(RawHandle library) override;
    Library load(const std::string& fullPath) override;
    void* procAddress(RawHandle library, const std::string& name) override;
    bool pinLibraryOf(const void*) override { return true; }

private:
    SimPlatform& s_;
    std::map<RawHandle, std::string> loaded_;
    RawHandle next_ = 0x3000;
};

class SimDevices final : public Devices {
public:
    explicit SimDevices(SimPlatform& s) : s_(s) {}
    bool close(RawHandle device) override;
    Device open(const std::string& name, const DeviceOpen& how) override;
    bool control(RawHandle device, uint32_t code, void* output, uint32_t outputSize,
                 uint32_t& returned) override;

    std::vector<DeviceOpen> opens;  // every open request, for inspection

private:
    SimPlatform& s_;
    // The name each device handle was opened by. control finds the model again by this name on
    // every call.
    std::map<RawHandle, std::string> open_;
    RawHandle next_ = 0x4000;
};

// Writes a backup of one of the SimPlatform's event logs to a host file; eventlog.cpp shows the
// order of its checks.
class SimEventLogs final : public EventLogs {
public:
    explicit SimEventLogs(SimPlatform& s) : s_(s) {}
    uint32_t backup(const std::string& source, const std::string& path, const std::atomic<bool>& stop) override;

private:
    SimPlatform& s_;
};

// All eight areas, built on one SimPlatform, in the order the members are listed. Each area keeps
// a reference to s, so that SimPlatform must outlive this object.
struct SimPlatform::Areas {
    explicit Areas(SimPlatform& s)
        : system(s), environment(s), registry(s), files(s), processes(s), libraries(s), devices(s),
          eventLogs(s) {}
    SimSystem system;
    SimEnvironment environment;
    SimRegistry registry;
    SimFiles files;
    SimProcesses processes;
    SimLibraries libraries;
    SimDevices devices;
    SimEventLogs eventLogs;
};

}  // namespace zep::sim
