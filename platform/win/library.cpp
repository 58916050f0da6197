#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

// SetDefaultDllDirectories' flag: the system folder alone.
constexpr DWORD kSearchSystemFolder = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

// Every library the process loads by name (the imports bound late, the system's own libraries
// that a library loaded by full path needs) comes from the system folder alone, never from
// beside the program or from the current folder, where anyone may have put a library of a
// system library's name. A system without SetDefaultDllDirectories at least leaves out the
// current folder.
bool restrictLibrarySearch() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefault>(systemFunction("kernel32.dll", "SetDefaultDllDirectories"));
    if (setDefault && setDefault(kSearchSystemFolder)) return true;
    return SetDllDirectoryW(L"") != FALSE;
}

// Done as the library holding the platform (zep.dll) is loaded with the program, before
// anything else of the process is loaded by name.
[[maybe_unused]] const bool libraryLoadsRestricted = restrictLibrarySearch();

class WinLibraries final : public Libraries {
public:
    bool free(RawHandle library) override { return FreeLibrary(reinterpret_cast<HMODULE>(library)) != FALSE; }

    Library load(const std::string& fullPath) override {
        HMODULE m = LoadLibraryW(wide(fullPath).c_str());
        return m ? Library(this, reinterpret_cast<RawHandle>(m)) : Library();
    }

    bool pinLibraryOf(const void* address) override {
        HMODULE module = nullptr;
        return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  static_cast<LPCSTR>(address), &module) != FALSE;
    }

    void* procAddress(RawHandle library, const std::string& name) override {
        return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name.c_str()));
    }
};

}  // namespace

Libraries& libraries() {
    static WinLibraries instance;
    return instance;
}

}  // namespace zep::win
