/*
 * Runs and observes processes for the platform. For children it provides pipes and kill-on-close
 * jobs, starts a child inside a job, ends a process together with everything it started, and waits
 * on exits and pipes. It also walks tool-help snapshots through functions the caller supplies in
 * ToolhelpFunctions, converting each entry to the platform's own type. Finally, it reads the
 * current process's token groups and adjusts its privileges. Each handle it hands out is a Handle
 * tied to this instance, and its raw value returns to the other methods and to close.
 */
#include <cstring>
#include <vector>

#include "platform/process_tree.h"
#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

#include <tlhelp32.h>

namespace zep::win {
namespace {

HANDLE handle(RawHandle h) { return reinterpret_cast<HANDLE>(h); }
RawHandle raw(HANDLE h) { return reinterpret_cast<RawHandle>(h); }

using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessStepFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
using ModuleStepFn = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);
using ThreadStepFn = BOOL(WINAPI*)(HANDLE, THREADENTRY32*);

// The tool-help functions are bound by their 8-bit names: their texts come in the ANSI code page.
ProcessEntry convert(const PROCESSENTRY32& e) {
    // The base priority is signed, so it is cast to int32_t. Names pass through utf8FromAnsi.
    return ProcessEntry{e.th32ProcessID, e.cntThreads, e.th32ParentProcessID, static_cast<int32_t>(e.pcPriClassBase),
                        utf8FromAnsi(e.szExeFile)};
}

ModuleEntry convert(const MODULEENTRY32& e) {
    return ModuleEntry{e.GlblcntUsage, e.ProccntUsage, reinterpret_cast<uintptr_t>(e.modBaseAddr), e.modBaseSize,
                       utf8FromAnsi(e.szModule), utf8FromAnsi(e.szExePath)};
}

uint64_t fileTime(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

ThreadEntry convert(const THREADENTRY32& e) {
    // The base and delta priorities are signed values, hence the casts.
    return ThreadEntry{e.th32ThreadID, e.th32OwnerProcessID, static_cast<int32_t>(e.tpBasePri),
                       static_cast<int32_t>(e.tpDeltaPri)};
}

// Shared by the six snapshot steps. Entry picks the tool-help struct and, through overloading, the
// convert that turns it into Out.
template <class Entry, class Fn, class Out>
bool step(void* fn, RawHandle snap, Out& out) {
    Entry e;
    // Tool-help needs dwSize set to the struct's size, so each entry is zeroed and sized before
    // every call.
    std::memset(&e, 0, sizeof e);
    e.dwSize = sizeof e;
    // A function the caller could not bind arrives as null and reads as "no entry".
    if (!fn || !reinterpret_cast<Fn>(fn)(handle(snap), &e)) return false;
    out = convert(e);
    return true;
}

class WinProcesses final : public Processes {
public:
    bool close(RawHandle h) override { return CloseHandle(handle(h)) != FALSE; }

    bool createPipe(Handle& read, Handle& write) override {
        // Both pipe ends are made inheritable. setInheritable can clear the flag on the end that
        // stays in this process.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &sa, 0)) return false;
        read = Handle(this, raw(r));
        write = Handle(this, raw(w));
        return true;
    }

    bool setInheritable(RawHandle h, bool inheritable) override {
        return SetHandleInformation(handle(h), HANDLE_FLAG_INHERIT, inheritable ? HANDLE_FLAG_INHERIT : 0) != FALSE;
    }

    Handle createKillJob() override {
        Handle job(this, raw(CreateJobObjectW(nullptr, nullptr)));
        if (!job) return {};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        std::memset(&limits, 0, sizeof limits);
        // With this limit, closing the job's last handle ends every process still in it.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        // If the limit cannot be set, the job is dropped rather than returned without it.
        if (!SetInformationJobObject(handle(job.get()), JobObjectExtendedLimitInformation, &limits, sizeof limits))
            return {};
        return job;
    }

    bool terminateJob(RawHandle job) override { return TerminateJobObject(handle(job), 1) != FALSE; }

    // The child starts suspended so that it is inside the job before it can start children of
    // its own. Where the job cannot take it (a parent job without nested jobs), it runs
    // without one.
    Handle createProcess(const ChildStart& start, RawHandle job, bool& inJob) override {
        inJob = false;
        STARTUPINFOW si;
        std::memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = handle(start.stdOutput);
        // Standard error shares the output handle, so both streams reach the same pipe or file.
        si.hStdError = handle(start.stdOutput);
        si.hStdInput = handle(start.stdInput);
        PROCESS_INFORMATION pi;
        std::memset(&pi, 0, sizeof pi);
        // CreateProcessW may write into the command line, so it gets this mutable copy.
        std::wstring commandLine = wide(start.commandLine);
        const std::wstring applicationName = start.applicationName ? wide(*start.applicationName) : std::wstring();
        const DWORD flags = CREATE_NO_WINDOW | (job ? CREATE_SUSPENDED : 0);
        const std::wstring folder = wide(start.currentDirectory);
        // bInheritHandles is TRUE so the child receives the standard handles. An empty folder
        // keeps this process's current directory.
        if (!CreateProcessW(start.applicationName ? applicationName.c_str() : nullptr, &commandLine[0], nullptr,
                            nullptr, TRUE, flags, nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi))
            return {};
        if (job) {
            inJob = AssignProcessToJobObject(handle(job), pi.hProcess) != FALSE;
            // The child is resumed whether or not the job took it, so a child left outside the job
            // still runs.
            ResumeThread(pi.hThread);
        }
        // Only the process handle is kept; the thread handle is closed here.
        CloseHandle(pi.hThread);
        return Handle(this, raw(pi.hProcess));
    }

    // The process is ended first, so that it starts no more; the others are opened before any
    // of them is ended, and their handles keep their ids from being given to new processes.
    bool endProcessTree(RawHandle process) override {
        FILETIME created, exited, kernel, user;
        const DWORD rootId = GetProcessId(handle(process));
        // The root's creation time is recorded with its id, so the root can be passed to
        // processTree like the running processes, each of which carries its own time.
        if (rootId == 0 || !GetProcessTimes(handle(process), &created, &exited, &kernel, &user)) return false;
        const uint64_t rootStart = fileTime(created);
        // The result reported is that of this call alone. What follows only widens the ending to
        // the rest of the tree.
        const bool ended = TerminateProcess(handle(process), 1) != FALSE;

        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        // Without a snapshot, only the root has been ended.
        if (snapshot == INVALID_HANDLE_VALUE) return ended;
        std::vector<ProcessNode> running;
        std::vector<Handle> opened;
        PROCESSENTRY32 entry;
        std::memset(&entry, 0, sizeof entry);
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            // A process that cannot be opened, or whose times cannot be read, is left out of the
            // tree.
            Handle other(this, raw(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                               entry.th32ProcessID)));
            if (!other || !GetProcessTimes(handle(other.get()), &created, &exited, &kernel, &user)) continue;
            running.push_back(ProcessNode{entry.th32ProcessID, entry.th32ParentProcessID, fileTime(created)});
            // running and opened grow together, so index i in one matches index i in the other.
            opened.push_back(std::move(other));
        }
        CloseHandle(snapshot);
        // Each id that processTree returns is found in running and ended through the handle at the
        // same index. Failures here do not change the result.
        for (uint32_t id : processTree(ProcessNode{rootId, 0, rootStart}, running))
            for (size_t i = 0; i < running.size(); ++i)
                if (running[i].id == id) TerminateProcess(handle(opened[i].get()), 1);
        return ended;
    }

    bool waitForExit(RawHandle process, uint32_t timeoutMs) override {
        // A timeout and a failed wait both give false.
        return WaitForSingleObject(handle(process), timeoutMs) == WAIT_OBJECT_0;
    }

    bool exitCode(RawHandle process, uint32_t& code) override {
        DWORD c = 0;
        // STILL_ACTIVE means the process has not exited, and it is reported as false, like a
        // failed call.
        if (!GetExitCodeProcess(handle(process), &c) || c == STILL_ACTIVE) return false;
        code = c;
        return true;
    }

    bool waitReadable(RawHandle pipe, uint32_t timeoutMs) override {
        const DWORD start = GetTickCount();
        for (;;) {
            DWORD available = 0;
            // A failed peek, as when the writing end has closed, counts as readable so that the
            // next read reports the end.
            if (!PeekNamedPipe(handle(pipe), nullptr, 0, nullptr, &available, nullptr)) return true;  // at its end
            if (available > 0) return true;
            // Unsigned subtraction survives the tick count wrapping: a start of 0xFFFFFFF0 and a
            // now of 0x10 give 32 ms.
            if (GetTickCount() - start >= timeoutMs) return false;
            Sleep(available == 0 ? 5 : 0);
        }
    }

    bool read(RawHandle pipe, void* buffer, uint32_t size, uint32_t& done) override {
        DWORD n = 0;
        const BOOL ok = ReadFile(handle(pipe), buffer, size, &n, nullptr);
        done = n;
        return ok != FALSE;
    }

    bool write(RawHandle pipe, const void* buffer, uint32_t size, uint32_t& done) override {
        DWORD n = 0;
        const BOOL ok = WriteFile(handle(pipe), buffer, size, &n, nullptr);
        done = n;
        return ok != FALSE;
    }

    Handle createSnapshot(const ToolhelpFunctions& f, uint32_t flags, uint32_t pid) override {
        // A snapshot function that could not be bound gives an empty Handle.
        if (!f.createSnapshot) return {};
        HANDLE h = reinterpret_cast<CreateSnapshotFn>(f.createSnapshot)(flags, pid);
        // Failure is signalled by INVALID_HANDLE_VALUE, not null, so it is checked here before
        // wrapping.
        if (h == INVALID_HANDLE_VALUE) return {};
        return Handle(this, raw(h));
    }

    bool processFirst(const ToolhelpFunctions& f, RawHandle s, ProcessEntry& e) override {
        return step<PROCESSENTRY32, ProcessStepFn>(f.processFirst, s, e);
    }
    bool processNext(const ToolhelpFunctions& f, RawHandle s, ProcessEntry& e) override {
        return step<PROCESSENTRY32, ProcessStepFn>(f.processNext, s, e);
    }
    bool moduleFirst(const ToolhelpFunctions& f, RawHandle s, ModuleEntry& e) override {
        return step<MODULEENTRY32, ModuleStepFn>(f.moduleFirst, s, e);
    }
    bool moduleNext(const ToolhelpFunctions& f, RawHandle s, ModuleEntry& e) override {
        return step<MODULEENTRY32, ModuleStepFn>(f.moduleNext, s, e);
    }
    bool threadFirst(const ToolhelpFunctions& f, RawHandle s, ThreadEntry& e) override {
        return step<THREADENTRY32, ThreadStepFn>(f.threadFirst, s, e);
    }
    bool threadNext(const ToolhelpFunctions& f, RawHandle s, ThreadEntry& e) override {
        return step<THREADENTRY32, ThreadStepFn>(f.threadNext, s, e);
    }

    Handle openProcess(uint32_t pid) override {
        HANDLE h = OpenProcess(0x1FFFFF, FALSE, pid);
        return h ? Handle(this, raw(h)) : Handle();
    }

    uint32_t priorityClass(RawHandle process) override { return GetPriorityClass(handle(process)); }

    Handle openProcessToken(uint32_t desiredAccess) override {
        HANDLE token = nullptr;
        // The token is always the current process's own. desiredAccess chooses what may be done
        // with it.
        if (!OpenProcessToken(GetCurrentProcess(), desiredAccess, &token)) return {};
        return Handle(this, raw(token));
    }

    bool tokenGroups(RawHandle token, bool fetch, uint32_t& size, std::vector<Sid>& groups) override {
        // First call, with fetch false: it only asks for the size needed, returned in size. The
        // call reports false while the buffer is too small, so size is the part that counts.
        if (!fetch) {
            DWORD needed = 0;
            const BOOL ok = GetTokenInformation(handle(token), TokenGroups, nullptr, 0, &needed);
            size = needed;
            return ok != FALSE;
        }
        // Second call, with fetch true: size must be at least what the first call returned.
        std::vector<uint8_t> buffer(size);
        DWORD needed = 0;
        if (!GetTokenInformation(handle(token), TokenGroups, buffer.data(), size, &needed)) return false;
        const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
        groups.clear();
        for (DWORD i = 0; i < list->GroupCount; ++i) {
            PSID sid = list->Groups[i].Sid;
            const auto* bytes = static_cast<const uint8_t*>(sid);
            // Each SID is copied out as its GetLengthSid bytes while buffer still holds it.
            groups.emplace_back(bytes, bytes + GetLengthSid(sid));
        }
        return true;
    }

    bool ntAuthoritySid(const std::vector<uint32_t>& sub, Sid& out) override {
        SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
        DWORD s[8] = {};
        // Only the first eight sub-authorities are read; unused slots stay zero.
        for (size_t i = 0; i < sub.size() && i < 8; ++i) s[i] = sub[i];
        PSID sid = nullptr;
        if (!AllocateAndInitializeSid(&nt, static_cast<BYTE>(sub.size()), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                      &sid))
            return false;
        const auto* bytes = static_cast<const uint8_t*>(sid);
        // The SID is copied into out, and then the system's copy is freed.
        out.assign(bytes, bytes + GetLengthSid(sid));
        FreeSid(sid);
        return true;
    }

    bool lookupPrivilege(const std::string& name, uint64_t& luid) override {
        LUID l;
        if (!LookupPrivilegeValueA(nullptr, name.c_str(), &l)) return false;
        // HighPart goes through uint32_t so a negative value cannot spread ones over the whole
        // result. HighPart 1 and LowPart 5 give 0x100000005.
        luid = (static_cast<uint64_t>(static_cast<uint32_t>(l.HighPart)) << 32) | l.LowPart;
        return true;
    }

    uint32_t adjustPrivilege(RawHandle token, uint64_t luid, uint32_t attributes) override {
        TOKEN_PRIVILEGES tp;
        tp.PrivilegeCount = 1;
        // Unpacks luid the same way lookupPrivilege packed it.
        tp.Privileges[0].Luid.LowPart = static_cast<DWORD>(luid);
        tp.Privileges[0].Luid.HighPart = static_cast<LONG>(luid >> 32);
        tp.Privileges[0].Attributes = attributes;
        if (!AdjustTokenPrivileges(handle(token), FALSE, &tp, sizeof tp, nullptr, nullptr)) return GetLastError();
        // AdjustTokenPrivileges also succeeds when the token lacks the privilege, leaving
        // ERROR_NOT_ALL_ASSIGNED. The last error is therefore returned on success too, and it is 0
        // only when the privilege was really set.
        return GetLastError();
    }
};

}  // namespace

Processes& processes() {
    static WinProcesses instance;
    return instance;
}

}  // namespace zep::win
