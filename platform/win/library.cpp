#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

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
