/*
 * Tests loadLocalLibrary on a simulated file system, where a library loads only if its file exists
 * and opens in the requested folder.
 */
#include "engine/core/library_loader.h"

#include "support/sim_test.h"

using namespace zep;

namespace {
// Gives the simulated library an export whose address can be compared after loading.
int answer() { return 42; }
}  // namespace

// install writes a stub file and registers the library with its single export, so both the file
// check and the load succeed.
class LibraryLoaderTest : public SimTest {
protected:
    void install(const std::string& path) {
        sim.writeFile(path, "MZ");
        sim.libraries[path] = {{"answer", reinterpret_cast<void*>(&answer)}};
    }
};

TEST_F(LibraryLoaderTest, ProgramFolderOnly) {
    install("C:\\Windows\\system32\\qzip.dll");
    EXPECT_FALSE(loadLocalLibrary(LibraryFolder::Program, "qzip.dll")) << "the system folder is not searched";
    install("C:\\Program Files (x86)\\Zepscope\\qzip.dll");
    auto lib = loadLocalLibrary(LibraryFolder::Program, "qzip.dll");
    ASSERT_TRUE(lib);
    EXPECT_EQ(libs().procAddress(lib.get(), "answer"), reinterpret_cast<void*>(&answer));
}

// A main module path with no folder part gives no program folder to search.
TEST_F(LibraryLoaderTest, ProgramWithoutFolderLoadsNothing) {
    install("C:\\Program Files (x86)\\Zepscope\\qzip.dll");
    sim.system.mainModulePath = "zepcli.exe";
    EXPECT_FALSE(loadLocalLibrary(LibraryFolder::Program, "qzip.dll"));
}

// On 64-bit Windows the SysWOW64 copy is found. Once is64BitWindows is false, only system32 is
// searched.
TEST_F(LibraryLoaderTest, SystemFolderThenThe32BitSystemFolder) {
    install("C:\\Windows\\SysWOW64\\mapi32.dll");
    EXPECT_TRUE(loadLocalLibrary(LibraryFolder::System, "mapi32.dll"));
    sim.system.is64BitWindows = false;
    EXPECT_FALSE(loadLocalLibrary(LibraryFolder::System, "mapi32.dll"));
    install("C:\\Windows\\system32\\mapi32.dll");
    EXPECT_TRUE(loadLocalLibrary(LibraryFolder::System, "mapi32.dll"));
}

// A sharing violation on opening the file stops the load even though the library is registered.
TEST_F(LibraryLoaderTest, AFileThatDoesNotOpenIsNotLoaded) {
    install("C:\\Windows\\system32\\kernel32.dll");
    sim.core.fail("CreateFileA", err::kSharingViolation);
    EXPECT_FALSE(loadLocalLibrary(LibraryFolder::System, "kernel32.dll"));
}
