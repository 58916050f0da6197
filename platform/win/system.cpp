/*
 * Implements System with Win32 calls, reached through the single instance system() returns. Text
 * crosses the boundary as UTF-8: wide results go through utf8, and wide arguments through wide.
 * Entry points that older systems may lack are looked up at run time through systemFunction; when
 * one is not there, the method fails and sets ERROR_CALL_NOT_IMPLEMENTED. Path queries check the
 * length each call reports and, where they loop, grow the buffer until the whole path fits.
 * utf8FromAnsi is defined here as well, for text from the 8-bit functions such as the service pack
 * string.
 */
#include <cstring>

#include "platform/win/areas.h"
#include "platform/win/local_time.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

class WinSystem final : public System {
public:
    uint32_t lastError() override { return GetLastError(); }
    void setLastError(uint32_t code) override { SetLastError(code); }

    std::string errorMessage(uint32_t code) override {
        wchar_t* text = nullptr;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
        // through the cast pointer, which is why text must be freed with LocalFree. Language 0
        // lets the system choose.
        const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                           FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string result = n && text ? utf8(text, n) : std::string();
        if (text) LocalFree(text);
        return result;
    }

    bool version(OsVersion& out, bool extended) override {
        OSVERSIONINFOEXA v;
        std::memset(&v, 0, sizeof v);
        // The size field tells GetVersionExA which structure it may fill, so the extended fields
        // below are read only when they were asked for.
        v.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v))) return false;
        // Reset first, so fields the call did not fill keep their defaults.
        out = OsVersion{};
        out.infoSize = v.dwOSVersionInfoSize;
        out.major = v.dwMajorVersion;
        out.minor = v.dwMinorVersion;
        out.build = v.dwBuildNumber;
        out.platformId = v.dwPlatformId;
        out.csdVersion = utf8FromAnsi(v.szCSDVersion);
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
        wchar_t buf[260];
        DWORD size = 260;
        // On success size holds the characters written without the terminating NUL.
        if (!GetComputerNameW(buf, &size)) return false;
        out = utf8(buf, size);
        return true;
    }

    bool userName(std::string& out) override {
        wchar_t buf[260];
        DWORD size = 260;
        if (!GetUserNameW(buf, &size)) return false;
        // GetUserNameW counts the terminating NUL in size, so the length comes from the NUL
        // instead.
        out = utf8(buf);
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
    uint32_t driveType(const std::string& rootPath) override { return GetDriveTypeW(wide(rootPath).c_str()); }

    uint32_t tempPath(std::string& out) override {
        wchar_t buf[260];
        const DWORD n = GetTempPathW(260, buf);
        // n is the length without the NUL when the path fits, or the size it needs when it does
        // not; out changes only in the first case, and the caller tells the two apart by n.
        if (n > 0 && n < 260) out = utf8(buf, n);
        return n;
    }

    bool windowsDirectory(std::string& out) override { return folder(GetWindowsDirectoryW, out); }
    bool systemDirectory(std::string& out) override { return folder(GetSystemDirectoryW, out); }

    bool systemWow64Directory(std::string& out) override {
        using Fn = UINT(WINAPI*)(LPWSTR, UINT);
        auto fn = reinterpret_cast<Fn>(systemFunction("kernel32.dll", "GetSystemWow64DirectoryW"));
        if (!fn) {
            SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            return false;
        }
        return folder(fn, out);
    }

    bool commonAppDataFolder(std::string& out) override {
        using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
        constexpr int kCommonAppData = 0x0023;  // CSIDL_COMMON_APPDATA
        // shell32 is loaded by its full path in the system directory, not found through the search
        // order. A length of MAX_PATH or more means the directory did not fit.
        wchar_t system[MAX_PATH + 1];
        const UINT n = GetSystemDirectoryW(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        HMODULE shell = LoadLibraryW((std::wstring(system, n) + L"\\shell32.dll").c_str());
        if (!shell) return false;
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
        wchar_t path[MAX_PATH + 1] = {};
        // path starts zeroed, so a call that writes nothing still counts as not found.
        const bool found = fn && fn(nullptr, kCommonAppData, nullptr, 0, path) == S_OK && path[0] != L'\0';
        if (!fn) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        FreeLibrary(shell);
        if (found) out = utf8(path);
        return found;
    }

    bool currentDirectory(std::string& out) override {
        std::wstring buf(MAX_PATH, L'\0');
        for (;;) {
            // When the buffer is too small, the call returns the size it needs, counting the NUL.
            // For example, a 300-character directory gives 301 from the 260-wide buffer; the
            // buffer becomes 302 wide, and the next call returns 300. The loop goes on for as long
            // as the directory keeps growing between calls.
            const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), &buf[0]);
            if (n == 0) return false;
            if (n < buf.size()) {
                out = utf8(buf.data(), n);
                return true;
            }
            buf.assign(n + 1, L'\0');
        }
    }

    bool mainModulePath(std::string& out) override {
        std::wstring buf(MAX_PATH, L'\0');
        for (;;) {
            // A truncated path returns exactly the buffer size, so only n below the size proves
            // the whole path. The buffer doubles from 260 to 33280; past 32768 characters the
            // method gives up.
            const DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
            if (n == 0) return false;
            if (n < buf.size()) {
                out = utf8(buf.data(), n);
                return true;
            }
            if (buf.size() >= 32768) return false;
            buf.assign(buf.size() * 2, L'\0');
        }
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
        // Without the entry point the process counts as not WOW64.
        auto fn = reinterpret_cast<Fn>(systemFunction("kernel32.dll", "IsWow64Process"));
        BOOL result = FALSE;
        return fn && fn(GetCurrentProcess(), &result) && result;
    }

    bool disableFsRedirection() override {
        using Disable = BOOL(WINAPI*)(PVOID*);
        using Enable = BOOLEAN(WINAPI*)(BOOLEAN);
        // The old redirection value is dropped, so nothing here turns redirection back on. Only
        // when the disable function is missing does the older enable function, called with FALSE,
        // switch it off.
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

    // The work is left to localFileTimeAt.
    bool localFileTime(uint64_t utc, uint64_t& local) override { return localFileTimeAt(utc, local); }

    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }
    uint32_t ansiCodePage() override { return GetACP(); }
    bool isDbcsLeadByte(uint8_t byte) override { return IsDBCSLeadByte(byte) != FALSE; }

    bool ansiToUtf16(const char* bytes, size_t count, std::u16string& out) override {
        out.clear();
        if (count == 0) return true;
        // The first call only measures and the second fills; the conversion counts as done only
        // when both give the same length.
        const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(count), nullptr, 0);
        if (n <= 0) return false;
        out.resize(static_cast<size_t>(n));
        return MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(count),
                                   reinterpret_cast<wchar_t*>(&out[0]), n) == n;
    }

    bool oemToUtf16(const char* bytes, size_t count, std::u16string& out) override {
        out.clear();
        if (count == 0) return true;
        const int n = MultiByteToWideChar(CP_OEMCP, 0, bytes, static_cast<int>(count), nullptr, 0);
        if (n <= 0) return false;
        out.resize(static_cast<size_t>(n));
        return MultiByteToWideChar(CP_OEMCP, 0, bytes, static_cast<int>(count), reinterpret_cast<wchar_t*>(&out[0]),
                                   n) == n;
    }

    bool codePageToUtf16(uint32_t codePage, const char* bytes, size_t count, std::u16string& out) override {
        out.clear();
        // With no bytes there is nothing to convert, yet an unknown code page still fails.
        if (count == 0) return IsValidCodePage(codePage) != FALSE;
        // Some code pages (the ISO 2022 and ISCII ones among them) take no flags at all.
        DWORD flags = MB_ERR_INVALID_CHARS;
        int n = MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(count), nullptr, 0);
        // The flags that succeeded here are kept for the filling pass.
        if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
            flags = 0;
            n = MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(count), nullptr, 0);
        }
        if (n <= 0) return false;
        out.resize(static_cast<size_t>(n));
        return MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(count), reinterpret_cast<wchar_t*>(&out[0]),
                                   n) == n;
    }

    // The character's bytes, when converting them back gives the character again: neither the
    // default character nor a best-fit look-alike counts.
    bool unicodeToAnsi(uint32_t codePoint, std::string& bytes) override {
        wchar_t units[2];
        int count = 1;
        // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (codePoint >= 0x10000) {
            units[0] = static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            units[1] = static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            count = 2;
        } else {
            units[0] = static_cast<wchar_t>(codePoint);
        }
        char buffer[16];
        const int n = WideCharToMultiByte(CP_ACP, 0, units, count, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) return false;
        wchar_t back[4];
        const int m = MultiByteToWideChar(CP_ACP, 0, buffer, n, back, 4);
        // A default character or a best-fit replacement converts back to other units or another
        // count, so it fails here.
        if (m != count || back[0] != units[0] || (count == 2 && back[1] != units[1])) return false;
        bytes.assign(buffer, static_cast<size_t>(n));
        return true;
    }

    bool isTextUnicode(const void* bytes, size_t count) override {
        // With no test mask the system runs all of its tests; only TRUE counts as Unicode.
        return IsTextUnicode(bytes, static_cast<int>(count), nullptr) == TRUE;
    }

private:
    template <class Fn>
    static bool folder(Fn fn, std::string& out) {
        wchar_t buf[MAX_PATH + 1];
        // The functions return 0 on failure, or the size they need when MAX_PATH is too small;
        // both, and a path of exactly MAX_PATH characters, fail here.
        const UINT n = fn(buf, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        out = utf8(buf, n);
        return true;
    }
};

}  // namespace

// Built on first use; C++ makes this first construction happen once even with several threads.
System& system() {
    static WinSystem instance;
    return instance;
}

}  // namespace zep::win

namespace zep::win {

std::string utf8FromAnsi(const char* text, size_t count) {
    if (count == 0) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0);
    // When the bytes cannot be converted, they come back unchanged.
    if (n <= 0) return std::string(text, count);
    std::wstring units(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), &units[0], n);
    return utf8(units);
}

}  // namespace zep::win
