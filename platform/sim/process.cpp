/*
 * Simulates child processes, pipes, job objects, toolhelp snapshots and token calls. Each kernel
 * object is an Object in objects_ under a handle from next_, and find checks its kind on every
 * use. createProcess runs the scripted program at once, and the program appends its output to the
 * pipe. A program marked to keep running, or to run for a time, also holds pipe write ends,
 * keeping their writer counts up until terminateJob, endProcessTree or endTimedPrograms calls
 * markEnded. A reader sees the end of output when no writers are left.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>

#include "platform/process_tree.h"
#include "platform/sim/areas.h"

namespace zep::sim {
namespace {

// The program a command line starts: the application name's file, or the first word of the
// command line, in lower case without a path or ".exe".
std::string programKey(const ChildStart& start) {
    // Examples: "\"C:\Tools\Git.EXE\" status" gives "git" and "  cmd /c dir" gives "cmd". A quote
    // with no closing quote, or a word with no following space, runs to the end of the line. A
    // blank command line gives "". The size check keeps a bare ".exe" as it is.
    std::string word;
    if (start.applicationName) {
        word = *start.applicationName;
    } else {
        const std::string& c = start.commandLine;
        size_t i = c.find_first_not_of(' ');
        if (i == std::string::npos) return {};
        if (c[i] == '"') {
            const size_t end = c.find('"', i + 1);
            word = c.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        } else {
            word = c.substr(i, c.find(' ', i) - i);
        }
    }
    const size_t slash = word.find_last_of("\\/");
    if (slash != std::string::npos) word = word.substr(slash + 1);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (word.size() > 4 && word.compare(word.size() - 4, 4, ".exe") == 0) word.resize(word.size() - 4);
    return word;
}

}  // namespace

// Handle numbers only grow, so a closed handle's number is never handed out again.
RawHandle SimProcesses::add(Object o) {
    const RawHandle h = next_++;
    objects_.emplace(h, std::move(o));
    return h;
}

// Returns null for a missing handle and also for one of another kind, e.g. a pipe handle passed
// where a process is expected.
SimProcesses::Object* SimProcesses::find(RawHandle h, Object::Kind kind) {
    auto it = objects_.find(h);
    return (it == objects_.end() || it->second.kind != kind) ? nullptr : &it->second;
}

// A scripted failure applies only to known handles. Closing a write end lowers its pipe's writer
// count. Closing a job ends its members.
bool SimProcesses::close(RawHandle h) {
    const auto held = s_.core.hold();
    auto it = objects_.find(h);
    if (it == objects_.end() || s_.core.failing("CloseHandle")) {
        if (it == objects_.end()) s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (it->second.kind == Object::PipeWrite) --it->second.pipe->writers;
    if (it->second.kind == Object::Job) terminateJob(h);
    objects_.erase(it);
    return true;
}

bool SimProcesses::createPipe(Handle& read, Handle& write) {
    const auto held = s_.core.hold();
    if (s_.core.failing("CreatePipe")) return false;
    auto pipe = std::make_shared<Pipe>();
    // This count belongs to the write handle made below; running children add their own counts.
    pipe->writers = 1;
    read = Handle(this, add(Object{Object::PipeRead, pipe}));
    write = Handle(this, add(Object{Object::PipeWrite, pipe}));
    return true;
}

// Inheritable write ends are the ones that a kept-running child also holds in createProcess.
bool SimProcesses::setInheritable(RawHandle h, bool inheritable) {
    const auto held = s_.core.hold();
    if (s_.core.failing("SetHandleInformation")) return false;
    auto it = objects_.find(h);
    if (it == objects_.end()) return false;
    it->second.inheritable = inheritable;
    return true;
}

// Either call may be made to fail. Members are added when createProcess assigns a child to the
// job.
Processes::Handle SimProcesses::createKillJob() {
    const auto held = s_.core.hold();
    if (s_.core.failing("CreateJobObjectA") || s_.core.failing("SetInformationJobObject")) return {};
    return Handle(this, add(Object{Object::Job, nullptr}));
}

// Gives back the writer counts that a running child took, then wakes waiters so waitReadable can
// notice an end of output.
void SimProcesses::releasePipes(uint32_t processId) {
    auto it = heldPipes_.find(processId);
    if (it == heldPipes_.end()) return;
    for (const std::shared_ptr<Pipe>& pipe : it->second) --pipe->writers;
    heldPipes_.erase(it);
    s_.core.wake();
}

// The process is also recorded in endedProcesses and dropped from processList, so later snapshots
// and process trees no longer show it.
void SimProcesses::markEnded(uint32_t processId) {
    releasePipes(processId);
    s_.endedProcesses.push_back(processId);
    s_.processList.erase(std::remove_if(s_.processList.begin(), s_.processList.end(),
                                        [processId](const ProcessEntry& e) { return e.processId == processId; }),
                         s_.processList.end());
}

// Ends the children of the job: output pipes they still held reach their end.
bool SimProcesses::terminateJob(RawHandle job) {
    const auto held = s_.core.hold();
    Object* j = find(job, Object::Job);
    if (!j) return false;
    for (uint32_t id : j->members) markEnded(id);
    // Cleared so that closing the job after terminating it does not end the same processes again.
    j->members.clear();
    return true;
}

// The program is found by programKey. Output reaches the pipe only when stdOutput is a pipe write
// handle; otherwise the child's writes are dropped. inJob reports whether the child was actually
// put in the job, since that step can fail on its own.
Processes::Handle SimProcesses::createProcess(const ChildStart& start, RawHandle job, bool& inJob) {
    const auto held = s_.core.hold();
    inJob = false;
    if (s_.core.failing("CreateProcessA")) return {};
    auto prog = s_.programs.find(programKey(start));
    if (prog == s_.programs.end()) {
        s_.core.setLastError(err::kFileNotFound);
        return {};
    }
    Object* out = find(start.stdOutput, Object::PipeWrite);
    std::shared_ptr<Pipe> pipe = out ? out->pipe : nullptr;
    SimPlatform::ChildContext child;
    child.applicationName = start.applicationName ? *start.applicationName : std::string();
    child.commandLine = start.commandLine;
    child.currentDirectory = start.currentDirectory;
    child.sim = &s_;
    child.processId = nextProcessId_++;
    child.write = [pipe](const std::string& bytes) {
        if (pipe) pipe->data += bytes;
    };
    Object* j = find(job, Object::Job);
    inJob = j && !s_.core.failing("AssignProcessToJobObject");
    if (inJob) j->members.push_back(child.processId);
    // Each child gets a start stamp one above the last, and endProcessTree passes these stamps to
    // processTree.
    s_.processStartTimes[child.processId] = ++clock_;
    // The write ends of other pipes that the child inherits along with its own.
    std::vector<std::shared_ptr<Pipe>> inherited;
    for (const auto& [h, o] : objects_)
        if (o.kind == Object::PipeWrite && o.inheritable && o.pipe != pipe) inherited.push_back(o.pipe);
    child.otherPipesInherited = inherited.size();
    // The program runs synchronously with its context. It may set exitCode, keepRunning or
    // runsForMs, which are read right after.
    prog->second(child);
    Object process{Object::Process, nullptr};
    process.pid = child.processId;
    process.exitCode = child.exitCode;
    // A program that keeps running holds its end of the output pipe, and every other inheritable
    // write end, until its job, the end of its process tree or its own time ends it.
    const bool timed = child.runsForMs > 0 && !child.keepRunning;
    if (child.keepRunning || timed) {
        s_.processList.push_back(ProcessEntry{child.processId, 1, 0, 8, programKey(start) + ".exe"});
        std::vector<std::shared_ptr<Pipe>>& holds = heldPipes_[child.processId];
        holds = std::move(inherited);
        if (pipe) holds.push_back(pipe);
        // Each held pipe gets one more writer. A pipe whose caller still has its write handle open
        // then has writers 2, and reaches 0 only after both that handle is closed and the child
        // ends.
        for (const std::shared_ptr<Pipe>& holding : holds) ++holding->writers;
    }
    const uint32_t processId = child.processId;
    // The end time is measured from after the program has run. processId is copied because child
    // is moved into started next.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(child.runsForMs);
    s_.started.push_back(std::move(child));
    const RawHandle handle = add(std::move(process));
    if (timed) timed_.push_back(Timed{processId, end});
    return Handle(this, handle);
}

// Builds the process list as nodes with their start stamps, then ends the process itself and every
// id that processTree returns for it.
bool SimProcesses::endProcessTree(RawHandle process) {
    const auto held = s_.core.hold();
    Object* p = find(process, Object::Process);
    if (!p) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    std::vector<ProcessNode> running;
    for (const ProcessEntry& e : s_.processList)
        running.push_back(ProcessNode{e.processId, e.parentProcessId, s_.processStartTimes[e.processId]});
    std::vector<uint32_t> ended{p->pid};
    for (uint32_t id : processTree(ProcessNode{p->pid, 0, s_.processStartTimes[p->pid]}, running)) ended.push_back(id);
    for (uint32_t id : ended) markEnded(id);
    s_.core.wake();
    return true;
}

// Ends each timed program whose time has passed, unless something else ended it already, and
// removes its entry. Returns the milliseconds until the earliest remaining end, rounded up, so an
// end 2.3 ms away gives 3; with nothing left it returns UINT32_MAX.
uint32_t SimProcesses::endTimedPrograms() {
    const auto held = s_.core.hold();
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    for (auto it = timed_.begin(); it != timed_.end();) {
        const bool ended = std::find(s_.endedProcesses.begin(), s_.endedProcesses.end(), it->processId) !=
                           s_.endedProcesses.end();
        if (!ended && it->end > now) {
            next = std::min(next, it->end);
            ++it;
            continue;
        }
        if (!ended) markEnded(it->processId);
        it = timed_.erase(it);
    }
    if (next == std::chrono::steady_clock::time_point::max()) return UINT32_MAX;
    return static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

// Scripted programs have done their work when their output ends.
bool SimProcesses::waitForExit(RawHandle process, uint32_t) {
    // The timeout is ignored. Any live process handle counts as exited.
    const auto held = s_.core.hold();
    endTimedPrograms();
    return find(process, Object::Process) != nullptr;
}

bool SimProcesses::exitCode(RawHandle process, uint32_t& code) {
    const auto held = s_.core.hold();
    const Object* p = find(process, Object::Process);
    if (!p) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    code = p->exitCode;
    return true;
}

bool SimProcesses::waitReadable(RawHandle pipe, uint32_t timeoutMs) {
    auto held = s_.core.hold();
    // Ready when the handle is gone, unread bytes remain, or no writer is left.
    auto ready = [&] {
        Object* r = find(pipe, Object::PipeRead);
        return !r || r->pipe->readPos < r->pipe->data.size() || r->pipe->writers <= 0;
    };
    const uint32_t untilNextEnd = endTimedPrograms();
    if (ready()) return true;
    // A real wait happens at most once, for the lesser of the timeout and the next timed end. With
    // a timeout of 5000 and an end 200 ms away, it waits up to 200 ms; if still not ready, the
    // simulated tick then moves on by the full 5000.
    if (s_.system.waitsTakeRealTime) {
        s_.core.waitFor(held, std::min(timeoutMs, untilNextEnd));
        endTimedPrograms();
        if (ready()) return true;
    }
    s_.system.tick += timeoutMs;  // nothing has arrived: the wait runs out
    return false;
}

// Copies up to size bytes from readPos onward. Data is never discarded; only readPos moves.
bool SimProcesses::read(RawHandle pipe, void* buffer, uint32_t size, uint32_t& done) {
    const auto held = s_.core.hold();
    done = 0;
    Object* r = find(pipe, Object::PipeRead);
    if (!r) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (s_.core.failing("ReadFile(pipe)")) return false;
    Pipe& p = *r->pipe;
    if (p.readPos >= p.data.size()) {
        s_.core.setLastError(err::kBrokenPipe);  // a read on a pipe with no writer left
        return false;
    }
    done = static_cast<uint32_t>(std::min<size_t>(size, p.data.size() - p.readPos));
    std::copy_n(p.data.data() + p.readPos, done, static_cast<char*>(buffer));
    p.readPos += done;
    return true;
}

// Appends all bytes at once. There is no scripted failure here, and done is left untouched when
// the handle is not a write end.
bool SimProcesses::write(RawHandle pipe, const void* buffer, uint32_t size, uint32_t& done) {
    const auto held = s_.core.hold();
    Object* w = find(pipe, Object::PipeWrite);
    if (!w) return false;
    w->pipe->data.append(static_cast<const char*>(buffer), size);
    done = size;
    return true;
}

// A missing createSnapshot function fails as if it had not been found. The flags choose which
// failure name is checked, and a module snapshot needs a module list for pid. Nothing is copied:
// the walks read the live lists.
Processes::Handle SimProcesses::createSnapshot(const ToolhelpFunctions& f, uint32_t flags, uint32_t pid) {
    const auto held = s_.core.hold();
    if (!f.createSnapshot) {
        s_.core.setLastError(err::kProcNotFound);
        return {};
    }
    const char* name = flags == snapshot::kProcesses ? "CreateToolhelp32Snapshot(processes)"
                       : flags == snapshot::kModules ? "CreateToolhelp32Snapshot(modules)"
                                                     : "CreateToolhelp32Snapshot(threads)";
    if (s_.core.failing(name)) return {};
    if (flags == snapshot::kModules && s_.moduleLists.count(pid) == 0) {
        s_.core.setLastError(err::kAccessDenied);
        return {};
    }
    Object o{Object::Snapshot, nullptr};
    o.flags = flags;
    o.pid = pid;
    return Handle(this, add(std::move(o)));
}

namespace {
// Hands out the entry at cursor and advances it; past the end it sets kNoMoreFiles.
template <class Entry>
bool step(const std::vector<Entry>& list, size_t& cursor, Entry& e, Core& core) {
    if (cursor >= list.size()) {
        core.setLastError(err::kNoMoreFiles);
        return false;
    }
    e = list[cursor++];
    return true;
}
}  // namespace

// Scripted failures apply only to the First calls, which also reset the cursor to 0.
bool SimProcesses::processFirst(const ToolhelpFunctions&, RawHandle snap, ProcessEntry& e) {
    const auto held = s_.core.hold();
    Object* o = find(snap, Object::Snapshot);
    if (!o || s_.core.failing("Process32First")) return false;
    o->cursor = 0;
    return step(s_.processList, o->cursor, e, s_.core);
}

bool SimProcesses::processNext(const ToolhelpFunctions&, RawHandle snap, ProcessEntry& e) {
    const auto held = s_.core.hold();
    Object* o = find(snap, Object::Snapshot);
    return o && step(s_.processList, o->cursor, e, s_.core);
}

bool SimProcesses::moduleFirst(const ToolhelpFunctions&, RawHandle snap, ModuleEntry& e) {
    const auto held = s_.core.hold();
    Object* o = find(snap, Object::Snapshot);
    if (!o || s_.core.failing("Module32First")) return false;
    o->cursor = 0;
    return step(s_.moduleLists[o->pid], o->cursor, e, s_.core);
}

bool SimProcesses::moduleNext(const ToolhelpFunctions&, RawHandle snap, ModuleEntry& e) {
    const auto held = s_.core.hold();
    Object* o = find(snap, Object::Snapshot);
    return o && step(s_.moduleLists[o->pid], o->cursor, e, s_.core);
}

bool SimProcesses::threadFirst(const ToolhelpFunctions&, RawHandle snap, ThreadEntry& e) {
    const auto held = s_.core.hold();
    Object* o = find(snap, Object::Snapshot);
    if (!o || s_.core.failing("Thread32First")) return false;
    o->cursor = 0;
    return step(s_.threadList, o->cursor, e, s_.core);
}

bool SimProcesses::threadNext(const ToolhelpFunctions&, RawHandle snap, ThreadEntry& e) {
    const auto held = s_.core.hold();
    Object* o = find(snap, Object::Snapshot);
    return o && step(s_.threadList, o->cursor, e, s_.core);
}

// Only processes with a configured priority class can be opened; others fail with kAccessDenied.
Processes::Handle SimProcesses::openProcess(uint32_t pid) {
    const auto held = s_.core.hold();
    if (s_.priorityClasses.count(pid) == 0) {
        s_.core.setLastError(err::kAccessDenied);
        return {};
    }
    Object o{Object::OpenedProcess, nullptr};
    o.pid = pid;
    return Handle(this, add(std::move(o)));
}

uint32_t SimProcesses::priorityClass(RawHandle process) {
    const auto held = s_.core.hold();
    Object* o = find(process, Object::OpenedProcess);
    // A handle that is not an opened process gives 0.
    return o ? s_.priorityClasses[o->pid] : 0;
}

Processes::Handle SimProcesses::openProcessToken(uint32_t) {
    const auto held = s_.core.hold();
    if (s_.core.failing("OpenProcessToken")) return {};
    return Handle(this, add(Object{Object::Token, nullptr}));
}

// Works in two phases. With fetch false, it only reports the needed size and fails with
// kInsufficientBuffer, as the size query does. The size is 4 + 8 per group + the bytes of each
// SID, so two 12-byte SIDs give 4 + 16 + 24 = 44.
bool SimProcesses::tokenGroups(RawHandle token, bool fetch, uint32_t& size, std::vector<Sid>& groups) {
    const auto held = s_.core.hold();
    if (!find(token, Object::Token)) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (!fetch) {
        if (s_.core.failing("GetTokenInformation(size)")) return false;
        size = static_cast<uint32_t>(4 + 8 * s_.tokenGroups.size());
        for (const Sid& sid : s_.tokenGroups) size += static_cast<uint32_t>(sid.size());
        s_.core.setLastError(err::kInsufficientBuffer);
        return false;
    }
    if (s_.core.failing("GetTokenInformation")) return false;
    groups = s_.tokenGroups;
    return true;
}

bool SimProcesses::ntAuthoritySid(const std::vector<uint32_t>& subAuthorities, Sid& out) {
    const auto held = s_.core.hold();
    if (s_.core.failing("AllocateAndInitializeSid")) return false;
    // Bytes follow the SID layout: revision 1, the count of sub-authorities, then a six-byte
    // authority ending in 5, then each sub-authority little-endian. {32, 544} gives
    // 1,2,0,0,0,0,0,5,32,0,0,0,32,2,0,0.
    out = {1, static_cast<uint8_t>(subAuthorities.size()), 0, 0, 0, 0, 0, 5};
    for (uint32_t a : subAuthorities)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(a >> (8 * i)));
    return true;
}

bool SimProcesses::lookupPrivilege(const std::string& name, uint64_t& luid) {
    const auto held = s_.core.hold();
    if (s_.core.failing("LookupPrivilegeValueA")) return false;
    // "SeDebugPrivilege" gets 20; any other name gets 1000 plus its length, so "SeBackupPrivilege"
    // gets 1017. Every name looked up is recorded in enabledPrivileges.
    luid = name == "SeDebugPrivilege" ? 20 : 1000 + name.size();
    enabledPrivileges.push_back(name);
    return true;
}

// Returns an error code instead of a bool: kSuccess when the token exists and no failure is
// scripted.
uint32_t SimProcesses::adjustPrivilege(RawHandle token, uint64_t, uint32_t) {
    const auto held = s_.core.hold();
    if (!find(token, Object::Token)) return err::kInvalidHandle;
    if (s_.core.failing("AdjustTokenPrivileges")) return s_.core.lastError();
    return err::kSuccess;
}

}  // namespace zep::sim
