#include <cstring>

#include "platform/win/areas.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

class WinSystem final : public System {
public:
    uint32_t lastError() override { return GetLastError(); }
    void setLastError(uint32_t code) override { SetLastError(code); }

    std::string errorMessage(uint32_t code) override {
        char* text = nullptr;
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                           FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        std::string result = n && text ? std::string(text, n) : std::string();
        if (text) LocalFree(text);
        return result;
    }

    bool version(OsVersion& out, bool extended) override {
        OSVERSIONINFOEXA v;
        std::memset(&v, 0, sizeof v);
        v.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v))) return false;
        out = OsVersion{};
        out.infoSize = v.dwOSVersionInfoSize;
        out.major = v.dwMajorVersion;
        out.minor = v.dwMinorVersion;
        out.build = v.dwBuildNumber;
        out.platformId = v.dwPlatformId;
        out.csdVersion = v.szCSDVersion;
        if (extended) {
            out.servicePackMajor = v.wServicePackMajor;
            out.servicePackMinor = v.wServicePackMinor;
            out.suiteMask = v.wSuiteMask;
            out.productType = v.wProductType;
            out.reserved = v.wReserved;
        }
        return true;
    }

    bool computerName(std::string& out) override {
        char buf[260];
        DWORD size = sizeof buf;
        if (!GetComputerNameA(buf, &size)) return false;
        out.assign(buf, size);
        return true;
    }

    bool userName(std::string& out) override {
        char buf[260];
        DWORD size = sizeof buf;
        if (!GetUserNameA(buf, &size)) return false;
        out = buf;
        return true;
    }

    SystemInfo systemInfo() override {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        SystemInfo r;
        r.oemId = si.dwOemId;
        r.numberOfProcessors = si.dwNumberOfProcessors;
        r.pageSize = si.dwPageSize;
        r.processorType = si.dwProcessorType;
        r.minimumApplicationAddress = reinterpret_cast<uintptr_t>(si.lpMinimumApplicationAddress);
        r.maximumApplicationAddress = reinterpret_cast<uintptr_t>(si.lpMaximumApplicationAddress);
        r.activeProcessorMask = si.dwActiveProcessorMask;
        r.processorArchitecture = si.wProcessorArchitecture;
        return r;
    }

    uint32_t logicalDrives() override { return GetLogicalDrives(); }
    uint32_t driveType(const std::string& rootPath) override { return GetDriveTypeA(rootPath.c_str()); }

    uint32_t tempPath(std::string& out) override {
        char buf[260];
        const DWORD n = GetTempPathA(sizeof buf, buf);
        if (n > 0 && n < sizeof buf) out.assign(buf, n);
        return n;
    }

    bool windowsDirectory(std::string& out) override { return folder(GetWindowsDirectoryA, out); }
    bool systemDirectory(std::string& out) override { return folder(GetSystemDirectoryA, out); }

    bool systemWow64Directory(std::string& out) override {
        using Fn = UINT(WINAPI*)(LPSTR, UINT);
        auto fn = reinterpret_cast<Fn>(systemFunction("kernel32.dll", "GetSystemWow64DirectoryA"));
        if (!fn) {
            SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            return false;
        }
        return folder(fn, out);
    }

    bool commonAppDataFolder(std::string& out) override {
        using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
        constexpr int kCommonAppData = 0x0023;  // CSIDL_COMMON_APPDATA
        char system[MAX_PATH + 1];
        const UINT n = GetSystemDirectoryA(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        HMODULE shell = LoadLibraryA((std::string(system, n) + "\\shell32.dll").c_str());
        if (!shell) return false;
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathA")));
        char path[MAX_PATH + 1] = {};
        const bool found = fn && fn(nullptr, kCommonAppData, nullptr, 0, path) == S_OK && path[0] != '\0';
        if (!fn) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        FreeLibrary(shell);
        if (found) out = path;
        return found;
    }

    bool mainModulePath(std::string& out) override {
        char buf[MAX_PATH + 1];
        const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        out.assign(buf, n);
        return true;
    }

    // Both builds present the program as the 32-bit program on 64-bit Windows.
    bool isWow64() override {
#ifdef _WIN64
        return true;
#else
        return isWow64Process();
#endif
    }

    bool isWow64Process() override {
        using Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
        auto fn = reinterpret_cast<Fn>(systemFunction("kernel32.dll", "IsWow64Process"));
        BOOL result = FALSE;
        return fn && fn(GetCurrentProcess(), &result) && result;
    }

    bool disableFsRedirection() override {
        using Disable = BOOL(WINAPI*)(PVOID*);
        using Enable = BOOLEAN(WINAPI*)(BOOLEAN);
        if (auto fn = reinterpret_cast<Disable>(systemFunction("kernel32.dll", "Wow64DisableWow64FsRedirection"))) {
            PVOID old = nullptr;
            return fn(&old) != FALSE;
        }
        if (auto fn = reinterpret_cast<Enable>(systemFunction("kernel32.dll", "Wow64EnableWow64FsRedirection")))
            return fn(FALSE) != FALSE;
        return false;
    }

    uint32_t tickCount() override { return GetTickCount(); }

    UtcTime utcNow() override {
        SYSTEMTIME t;
        GetSystemTime(&t);
        return UtcTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    }

    bool localFileTime(uint64_t utc, uint64_t& local) override {
        FILETIME utcTime, localTime;
        utcTime.dwLowDateTime = static_cast<DWORD>(utc & 0xFFFFFFFF);
        utcTime.dwHighDateTime = static_cast<DWORD>(utc >> 32);
        SYSTEMTIME utcParts, localParts;
        if (!FileTimeToSystemTime(&utcTime, &utcParts) ||
            !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) ||
            !SystemTimeToFileTime(&localParts, &localTime))
            return false;
        local = (static_cast<uint64_t>(localTime.dwHighDateTime) << 32) | localTime.dwLowDateTime;
        return true;
    }

    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }
    uint32_t ansiCodePage() override { return GetACP(); }
    bool isDbcsLeadByte(uint8_t byte) override { return IsDBCSLeadByte(byte) != FALSE; }

    bool ansiToUtf16(const char* bytes, size_t count, std::u16string& out) override {
        out.clear();
        if (count == 0) return true;
        const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(count), nullptr, 0);
        if (n <= 0) return false;
        out.resize(static_cast<size_t>(n));
        return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(count),
                                   reinterpret_cast<wchar_t*>(&out[0]), n) == n;
    }

    bool isTextUnicode(const void* bytes, size_t count) override {
        return IsTextUnicode(bytes, static_cast<int>(count), nullptr) == TRUE;
    }

private:
    template <class Fn>
    static bool folder(Fn fn, std::string& out) {
        char buf[MAX_PATH + 1];
        const UINT n = fn(buf, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        out.assign(buf, n);
        return true;
    }
};

}  // namespace

System& system() {
    static WinSystem instance;
    return instance;
}

}  // namespace zep::win
