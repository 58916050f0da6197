// The "Proc" task: every running process with its modules and threads, through the
// tool-help functions bound by name, and the system-library and privilege helpers it uses.
#include <tinyxml.h>

#include <cinttypes>
#include <vector>

#include "engine/core/library_loader.h"
#include "engine/core/log_text.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/tasks/collectors.h"
#include "engine/tasks/collectors_text.h"
#include "platform/platform.h"

namespace zep {
namespace {

// The attribute value that collectProcessInfo passes to enablePrivilege for the debug privilege.
constexpr uint32_t kPrivilegeEnabled = 0x2;

// Each prefix ends in "(error " and this closes the bracket: a prefix of "X (error " with code 5
// gives "X (error 5)".
std::string errorText(const char* prefix, uint32_t code) { return prefix + std::to_string(code) + ")"; }

// All seven functions, or false when the system lacks any of them.
bool bindToolhelp(ToolhelpFunctions& f) {
    // Pairs the export's name in kernel32.dll with a pointer to the member of ToolhelpFunctions
    // that receives its address.
    struct Binding {
        const char* name;
        void* ToolhelpFunctions::*slot;
    };
    static const Binding kBindings[] = {
        {"CreateToolhelp32Snapshot", &ToolhelpFunctions::createSnapshot},
        {"Process32First", &ToolhelpFunctions::processFirst},
        {"Process32Next", &ToolhelpFunctions::processNext},
        {"Module32First", &ToolhelpFunctions::moduleFirst},
        {"Module32Next", &ToolhelpFunctions::moduleNext},
        {"Thread32First", &ToolhelpFunctions::threadFirst},
        {"Thread32Next", &ToolhelpFunctions::threadNext},
    };
    // Every name is looked up even after one is missing, so each slot is assigned (null where
    // absent) and the result is false if any one is null.
    bool complete = true;
    for (const Binding& b : kBindings) {
        f.*b.slot = loadSystemFunction("kernel32.dll", b.name);
        complete = complete && f.*b.slot != nullptr;
    }
    return complete;
}

// Builds a Modules element with one Module child per module of the process, or an Error attribute
// and no children when the snapshot or its first entry fails.
OwnedElement modulesElement(const ToolhelpFunctions& f, uint32_t pid) {
    auto modules = std::make_unique<TiXmlElement>("Modules");
    // The snapshot is taken per process, so each process of the listing costs one snapshot of its
    // own modules.
    Processes::Handle snap = procs().createSnapshot(f, snapshot::kModules, pid);
    if (!snap) {
        modules->SetAttribute("Error", errorText("Could not create snapshot of modules (error ", sys().lastError()));
        return modules;
    }
    ModuleEntry e;
    if (!procs().moduleFirst(f, snap.get(), e)) {
        modules->SetAttribute("Error",
                              errorText("Could not retrieve information of first module (error ", sys().lastError()));
        return modules;
    }
    // A do-while loop, because moduleFirst has already filled the first entry; it ends when
    // moduleNext reports no further module.
    do {
        auto* module = new TiXmlElement("Module");
        module->SetAttribute("Name", escapeControlChars(e.name.c_str()));
        module->SetAttribute("Executable", escapeControlChars(e.path.c_str()));
        // At least four hex digits, zero-padded: a count of 3 shows as 0x0003.
        module->SetAttribute("RefCountG", formatField("0x%04X", e.globalUsage));
        module->SetAttribute("RefCountP", formatField("0x%04X", e.processUsage));
        // Full width: on 64-bit Windows a module of the running process may lie above 4 GB.
        module->SetAttribute("BaseAddress", formatField("0x%08" PRIX64, e.baseAddress));
        // The size is cast to a signed 32-bit value to match the %d pattern.
        module->SetAttribute("BaseSize", formatField("%d", static_cast<int32_t>(e.baseSize)));
        modules->LinkEndChild(module);
    } while (procs().moduleNext(f, snap.get(), e));
    return modules;
}

// One snapshot of the system's threads serves every process of the listing: the same
// entries as a snapshot per process, in a view taken right after the process snapshot.
struct ThreadListing {
    std::vector<ThreadEntry> threads;
    std::string error;  // set when the snapshot or its first entry failed

    // Copies every entry of one thread snapshot; on failure threads stays empty and error holds
    // the text for every process.
    explicit ThreadListing(const ToolhelpFunctions& f) {
        Processes::Handle snap = procs().createSnapshot(f, snapshot::kThreads, 0);
        if (!snap) {
            error = errorText("Could not create snapshot of threads (error ", sys().lastError());
            return;
        }
        ThreadEntry e;
        if (!procs().threadFirst(f, snap.get(), e)) {
            error = errorText("Could retrieve information about first thread (error ", sys().lastError());
            return;
        }
        do threads.push_back(e);
        while (procs().threadNext(f, snap.get(), e));
    }

    // Scans the whole copied list for each process, keeping only the threads whose owner is pid; a
    // process without any gets an empty Threads element.
    OwnedElement element(uint32_t pid) const {
        auto element = std::make_unique<TiXmlElement>("Threads");
        if (!error.empty()) {
            element->SetAttribute("Error", error);
            return element;
        }
        for (const ThreadEntry& t : threads) {
            if (t.ownerProcessId != pid) continue;
            auto* thread = new TiXmlElement("Thread");
            thread->SetAttribute("ThreadID", formatField("0x%08X", t.threadId));
            thread->SetAttribute("BasePriority", formatField("%d", t.basePriority));
            thread->SetAttribute("DeltaPriority", formatField("%d", t.deltaPriority));
            element->LinkEndChild(thread);
        }
        return element;
    }
};

// The process is opened only to read its priority class; when it cannot be opened, or the class
// read is 0, the PriorityClass attribute is left out.
OwnedElement processElement(const ToolhelpFunctions& f, const ProcessEntry& e, const ThreadListing& threads) {
    auto process = std::make_unique<TiXmlElement>("Process");
    process->SetAttribute("name", escapeControlChars(e.exeFile.c_str()));
    if (Processes::Handle opened = procs().openProcess(e.processId)) {
        if (const uint32_t priorityClass = procs().priorityClass(opened.get()))
            process->SetAttribute("PriorityClass", formatField("%d", static_cast<int32_t>(priorityClass)));
    }
    process->SetAttribute("ProcessId", formatField("0x%08X", e.processId));
    process->SetAttribute("ThreadCount", formatField("%d", static_cast<int32_t>(e.threadCount)));
    process->SetAttribute("ParentProcessId", formatField("0x%08X", e.parentProcessId));
    process->SetAttribute("PriorityBase", formatField("%d", e.priorityBase));
    // Modules and then Threads, in that order, follow the process's own attributes.
    appendChild(*process, modulesElement(f, e.processId));
    appendChild(*process, threads.element(e.processId));
    return process;
}

}  // namespace

// Returns null when the library cannot be loaded from the system folder or does not export the
// name.
void* loadSystemFunction(const std::string& libraryFile, const std::string& functionName) {
    Libraries::Library library = loadLocalLibrary(LibraryFolder::System, libraryFile);
    if (!library) return nullptr;
    void* function = libs().procAddress(library.get(), functionName);
    // A bound function keeps its library loaded for the life of the process.
    if (function) library.release();
    return function;
}

// Returns the system's error when the token cannot be opened or the privilege name is not found,
// and otherwise whatever adjustPrivilege reports.
uint32_t enablePrivilege(const std::string& privilegeName, uint32_t attributes) {
    Processes::Handle token = procs().openProcessToken(tokenaccess::kAdjustPrivileges | tokenaccess::kQuery);
    if (!token) return sys().lastError();
    // Filled by lookupPrivilege; it is only used after a successful lookup.
    uint64_t luid = 0;
    if (!procs().lookupPrivilege(privilegeName, luid)) return sys().lastError();
    return procs().adjustPrivilege(token.get(), luid, attributes);
}

// Steps in order: bind the functions, ask for the privilege, snapshot the processes, read the
// first entry, take the thread listing, then add one Process element per entry.
OwnedElement collectProcessInfo() {
    auto info = std::make_unique<TiXmlElement>("ProcessInfo");
    ToolhelpFunctions f;
    // Without all seven functions nothing is listed; the element carries only the message that the
    // platform lacks them.
    if (!bindToolhelp(f)) {
        setErrorMessage(info.get(), MessageId::NotAvailableOnPlatform);
        return info;
    }
    // Lets the listing open processes of other users; the outcome does not change what follows.
    enablePrivilege("SeDebugPrivilege", kPrivilegeEnabled);

    Processes::Handle snap = procs().createSnapshot(f, snapshot::kProcesses, 0);
    if (!snap) {
        info->SetAttribute("Error", errorText("Could not create snapshot of processes (error ", sys().lastError()));
        return info;
    }
    ProcessEntry e;
    if (!procs().processFirst(f, snap.get(), e)) {
        info->SetAttribute("Error",
                           errorText("Could not retrieve information of First process (error ", sys().lastError()));
        return info;
    }
    // Taken only once the first process entry has been read; if it fails, the processes are still
    // listed, each with the same Error on its Threads element.
    const ThreadListing threads(f);
    // processFirst has filled e already, so the first process is added before processNext is
    // called.
    do appendChild(*info, processElement(f, e, threads));
    while (procs().processNext(f, snap.get(), e));
    return info;
}

}  // namespace zep
