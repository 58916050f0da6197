#include "engine/core/library_loader.h"

#include "platform/platform.h"

namespace zep {
namespace {

// Loads the file only when it exists there and opens for reading.
Libraries::Library loadIfPresent(const std::string& path) {
    if (!fs().open(path, access::kRead, share::kRead, Disposition::OpenExisting)) return {};
    return libs().load(path);
}

}  // namespace

Libraries::Library loadLocalLibrary(LibraryFolder where, const std::string& fileName) {
    if (where == LibraryFolder::Program) {
        std::string program;
        if (!sys().mainModulePath(program)) return {};
        const size_t slash = program.rfind('\\');
        if (slash == std::string::npos) return {};
        return loadIfPresent(program.substr(0, slash) + "\\" + fileName);
    }
    std::string folder;
    Libraries::Library library;
    if (sys().systemDirectory(folder)) library = loadIfPresent(folder + "\\" + fileName);
    // The 32-bit system folder is where a 32-bit process on 64-bit Windows finds its libraries.
    if (!library && sys().isWow64Process() && sys().systemWow64Directory(folder))
        library = loadIfPresent(folder + "\\" + fileName);
    return library;
}

}  // namespace zep
