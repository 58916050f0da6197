/*
 * Unit tests for collectProcessInfo, enablePrivilege, loadSystemFunction and collectEnvVars, run
 * against a simulated platform. The fixture installs the simulated toolhelp functions and fills in
 * processes, modules, threads and priority classes, and each test reads the XML tree returned by
 * the collector. Failures are injected by function name through sim.core, so each case checks how
 * one failing call is reported. The helpers flatten elements into ordered lists, so every
 * comparison also checks the order of attributes and children.
 */
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/collectors.h"
#include "support/sim_test.h"
#include "support/toolhelp_sim.h"

using namespace zep;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Attributes are returned in document order, so comparing two lists checks both the values and the
// order in which the collector wrote them.
Attributes attributesOf(const TiXmlElement* e) {
    Attributes list;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) list.emplace_back(a->Name(), a->Value());
    return list;
}

// Only child elements are collected; text and comment nodes are skipped, so a size of 0 means the
// element has no element children.
std::vector<const TiXmlElement*> children(const TiXmlElement* e) {
    std::vector<const TiXmlElement*> list;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) list.push_back(c);
    return list;
}

// Returns an empty string when the element has no Error attribute, so a test can compare the
// result directly with an expected message.
std::string errorOf(const TiXmlElement* e) { return e->Attribute("Error") ? e->Attribute("Error") : ""; }

}  // namespace

// Three processes: the idle process (cannot be opened, no modules), a service with a module
// at a 64-bit address, and the program itself (opens, but reports priority class 0).
class CollectProcessInfoTest : public SimTest {
protected:
    // Each process entry holds the id, thread count, parent id, base priority and name. For
    // example, 0x3E8 with 3 threads and parent 0x1F4 becomes ProcessId 0x000003E8, ThreadCount 3
    // and ParentProcessId 0x000001F4.
    CollectProcessInfoTest() {
        installToolhelp(sim);
        sim.processList = {
            {0, 2, 0, 0, "[System Process]"},
            {0x3E8, 3, 0x1F4, 8, "svc\thost.exe"},
            {0x1234, 1, 0x3E8, 13, "zepcli.exe"},
        };
        // Process 0 gets no module list, so its module snapshot fails; the tests expect error 5
        // for it.
        sim.moduleLists[0x3E8] = {
            {1, 0xFFFF, 0x400000, 0x6000, "svchost.exe", "C:\\Windows\\system32\\svchost.exe"},
            {0x12, 3, 0x7FFB00120000, 1 << 20, "ntdll.dll", "C:\\Windows\\system32\\ntdll.dll"},
        };
        sim.moduleLists[0x1234] = {{1, 1, 0x10000, 4096, "zepcli.exe", "C:\\Zep\\zepcli.exe"}};
        // Threads are grouped under their owning process, in list order. Process 0x3E8 gets 0x10,
        // 0x1C and 0x20, process 0x1234 gets 0x18, and process 0 gets 0x14.
        sim.threadList = {
            {0x10, 0x3E8, 8, 0}, {0x14, 0, 0, 0}, {0x18, 0x1234, 13, -2}, {0x1C, 0x3E8, 9, 1}, {0x20, 0x3E8, 8, 15},
        };
        // 0x20 is written as PriorityClass "32". A class of 0 is left out of the output.
        sim.priorityClasses = {{0x3E8, 0x20}, {0x1234, 0}};
    }

    // The caller owns the element returned by collectProcessInfo; the unique_ptr frees it at the
    // end of each test.
    std::unique_ptr<TiXmlElement> listing() { return std::unique_ptr<TiXmlElement>(collectProcessInfo()); }
};

TEST_F(CollectProcessInfoTest, ProcessesWithTheirModulesAndOwnThreads) {
    auto info = listing();
    EXPECT_STREQ(info->Value(), "ProcessInfo");
    EXPECT_EQ(info->FirstAttribute(), nullptr);
    const auto processes = children(info.get());
    ASSERT_EQ(processes.size(), 3u);

    // Process ids are written as 8 hex digits and counts as decimal. The name comes before the
    // ids.
    EXPECT_EQ(attributesOf(processes[0]), (Attributes{{"name", "[System Process]"},
                                                      {"ProcessId", "0x00000000"},
                                                      {"ThreadCount", "2"},
                                                      {"ParentProcessId", "0x00000000"},
                                                      {"PriorityBase", "0"}}))
        << "a process that cannot be opened has no PriorityClass";
    // The tab in the name is escaped as %09, and PriorityClass is written straight after the name.
    EXPECT_EQ(attributesOf(processes[1]), (Attributes{{"name", "svc%09host.exe"},
                                                      {"PriorityClass", "32"},
                                                      {"ProcessId", "0x000003E8"},
                                                      {"ThreadCount", "3"},
                                                      {"ParentProcessId", "0x000001F4"},
                                                      {"PriorityBase", "8"}}));
    EXPECT_EQ(processes[2]->Attribute("PriorityClass"), nullptr) << "class 0 is not written";

    const auto parts = children(processes[1]);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_STREQ(parts[0]->Value(), "Modules");
    EXPECT_STREQ(parts[1]->Value(), "Threads");
    const auto modules = children(parts[0]);
    ASSERT_EQ(modules.size(), 2u);
    // BaseSize is decimal (0x6000 = 24576), reference counts use 4 hex digits, and BaseAddress
    // uses at least 8.
    EXPECT_EQ(attributesOf(modules[0]), (Attributes{{"Name", "svchost.exe"},
                                                    {"Executable", "C:\\Windows\\system32\\svchost.exe"},
                                                    {"RefCountG", "0x0001"},
                                                    {"RefCountP", "0xFFFF"},
                                                    {"BaseAddress", "0x00400000"},
                                                    {"BaseSize", "24576"}}));
    // A 64-bit address is not truncated; it takes as many digits as it needs.
    EXPECT_STREQ(modules[1]->Attribute("BaseAddress"), "0x7FFB00120000");
    EXPECT_STREQ(modules[1]->Attribute("RefCountG"), "0x0012");

    std::vector<Attributes> threads;
    for (const TiXmlElement* t : children(parts[1])) threads.push_back(attributesOf(t));
    // Thread 0x14 belongs to process 0, so it is absent here. Only the threads owned by 0x3E8 are
    // listed.
    EXPECT_EQ(threads, (std::vector<Attributes>{
                           {{"ThreadID", "0x00000010"}, {"BasePriority", "8"}, {"DeltaPriority", "0"}},
                           {{"ThreadID", "0x0000001C"}, {"BasePriority", "9"}, {"DeltaPriority", "1"}},
                           {{"ThreadID", "0x00000020"}, {"BasePriority", "8"}, {"DeltaPriority", "15"}},
                       }));
    // Index 1 is the Threads element, after Modules.
    const auto ownThreads = children(children(processes[2])[1]);
    ASSERT_EQ(ownThreads.size(), 1u);
    // DeltaPriority is written as a signed number.
    EXPECT_STREQ(ownThreads[0]->Attribute("DeltaPriority"), "-2");
}

TEST_F(CollectProcessInfoTest, ModuleFailuresAffectOnlyTheirProcess) {
    auto info = listing();
    const auto idle = children(children(info.get())[0]);
    ASSERT_EQ(idle.size(), 2u);
    // The Modules element carries the error and has no children. The process element and its
    // threads are still written.
    EXPECT_EQ(errorOf(idle[0]), "Could not create snapshot of modules (error 5)");
    EXPECT_EQ(idle[0]->FirstChildElement(), nullptr);
    EXPECT_STREQ(idle[1]->Value(), "Threads") << "the threads are still listed";
    EXPECT_EQ(children(idle[1]).size(), 1u);
    // The failure on process 0 does not affect the next process, whose two modules are still
    // listed.
    EXPECT_EQ(children(children(children(info.get())[1])[0]).size(), 2u);

    // With an empty list the snapshot succeeds but reading the first module fails, and the test
    // expects error 18.
    sim.moduleLists[0x1234].clear();
    auto again = listing();
    EXPECT_EQ(errorOf(children(children(again.get())[2])[0]), "Could not retrieve information of first module (error 18)");
}

TEST_F(CollectProcessInfoTest, SnapshotFailuresAreReportedWithTheirCodes) {
    struct Case {
        const char* failing;
        uint32_t code;
        const char* listingError;  // on "ProcessInfo"
        const char* threadsError;  // on every "Threads"
    } cases[] = {
        {"CreateToolhelp32Snapshot(processes)", 8, "Could not create snapshot of processes (error 8)", nullptr},
        {"Process32First", 18, "Could not retrieve information of First process (error 18)", nullptr},
        {"CreateToolhelp32Snapshot(threads)", 1455, nullptr, "Could not create snapshot of threads (error 1455)"},
        {"Thread32First", 24, nullptr, "Could retrieve information about first thread (error 24)"},
    };
    for (const Case& c : cases) {
        // Failures are cleared before each case, so only one call fails at a time.
        sim.core.clearFailures();
        sim.core.fail(c.failing, c.code);
        auto info = listing();
        // A failure while listing processes puts the Error on the root and leaves it without
        // children. Thread failures instead leave every process in place with an empty, erroring
        // Threads element.
        if (c.listingError) {
            EXPECT_EQ(errorOf(info.get()), c.listingError);
            EXPECT_EQ(info->FirstChildElement(), nullptr) << c.failing;
            continue;
        }
        EXPECT_EQ(info->FirstAttribute(), nullptr) << c.failing;
        const auto processes = children(info.get());
        ASSERT_EQ(processes.size(), 3u) << c.failing;
        for (const TiXmlElement* p : processes) {
            const TiXmlElement* threads = p->FirstChildElement("Threads");
            ASSERT_NE(threads, nullptr) << c.failing;
            EXPECT_EQ(errorOf(threads), c.threadsError);
            EXPECT_EQ(threads->FirstChildElement(), nullptr);
        }
        // A failure in the thread snapshot leaves the module listing untouched.
        EXPECT_EQ(children(processes[1]->FirstChildElement("Modules")).size(), 2u) << c.failing;
    }
}

TEST_F(CollectProcessInfoTest, AnyMissingToolhelpFunctionMakesTheListingUnavailable) {
    const std::string kernel32 = sim.system.systemDirectory + "\\kernel32.dll";
    for (const char* name : kToolhelpFunctionNames) {
        // The full set of functions is installed again before each name is removed, so exactly one
        // function is missing per iteration.
        installToolhelp(sim);
        sim.libraries[kernel32].erase(name);
        auto info = listing();
        EXPECT_EQ(errorOf(info.get()), "This functionality is not currently available on this platform.") << name;
        EXPECT_EQ(info->FirstChildElement(), nullptr) << name;
    }
}

TEST_F(CollectProcessInfoTest, ListsEvenWhenTheDebugPrivilegeCannotBeEnabled) {
    sim.core.fail("OpenProcessToken", err::kAccessDenied);
    // The listing goes ahead without the privilege; all three processes are still returned.
    EXPECT_EQ(children(listing().get()).size(), 3u);
}

TEST_F(CollectProcessInfoTest, EnablePrivilegeReturnsTheFailingCallsCode) {
    struct Case {
        const char* failing;
        uint32_t code;
    } cases[] = {
        {nullptr, 0},
        {"OpenProcessToken", err::kAccessDenied},
        {"LookupPrivilegeValueA", 1313},
        {"AdjustTokenPrivileges", 1300},
    };
    for (const Case& c : cases) {
        sim.core.clearFailures();
        if (c.failing) sim.core.fail(c.failing, c.code);
        // The result is 0 when nothing fails; otherwise it is the code of whichever call failed.
        EXPECT_EQ(enablePrivilege("SeDebugPrivilege", 2), c.code) << (c.failing ? c.failing : "none failing");
    }
}

TEST_F(CollectProcessInfoTest, SystemFunctionsComeOnlyFromTheSystemFolder) {
    EXPECT_NE(loadSystemFunction("kernel32.dll", "Thread32Next"), nullptr);
    // A function name the DLL does not export gives nullptr.
    EXPECT_EQ(loadSystemFunction("kernel32.dll", "NoSuchFunction"), nullptr);
    EXPECT_EQ(loadSystemFunction("psapi.dll", "EnumProcesses"), nullptr);

    // The folder of the program's main module: its path up to the last backslash.
    const std::string beside = sim.system.mainModulePath.substr(0, sim.system.mainModulePath.rfind('\\'));
    sim.writeFile(beside + "\\psapi.dll", "MZ");
    sim.libraries[beside + "\\psapi.dll"] = {{"EnumProcesses", &sim}};
    // Only the system folder is searched, so a DLL placed beside the program is not loaded even
    // though it exports the function.
    EXPECT_EQ(loadSystemFunction("psapi.dll", "EnumProcesses"), nullptr) << "the program folder is not searched";
}

class CollectEnvVarsTest : public SimTest {};

TEST_F(CollectEnvVarsTest, TheLoadTimeBlockInOrderWithoutDriveEntriesAndEscaped) {
    // Entries that start with "=" are dropped. A newline is escaped as %0A. "A=" is kept even
    // though its value is empty, and the remaining entries keep their original order.
    sim.initialEnvironment = {"=::=::\\", "Path=C:\\Windows", "=C:=C:\\Users", "NOTE=two\nlines", "A="};
    std::unique_ptr<TiXmlElement> vars(collectEnvVars());
    EXPECT_STREQ(vars->Value(), "EnvVars");
    std::vector<std::string> texts;
    for (const TiXmlElement* v = vars->FirstChildElement(); v; v = v->NextSiblingElement()) {
        EXPECT_STREQ(v->Value(), "Var");
        // An element with no text is recorded as an empty string.
        texts.push_back(v->GetText() ? v->GetText() : "");
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Path=C:\\Windows", "NOTE=two%0Alines", "A="}));
}
