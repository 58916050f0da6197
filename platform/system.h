#pragma once
// Facts about the operating system and the running process, code-page services and time.
#include <cstdint>
#include <string>
#include <vector>

namespace zep {

// The extended version record (156 bytes) or the basic one (148 bytes); fields the basic
// record lacks stay 0.
struct OsVersion {
    uint32_t infoSize = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;
    std::string csdVersion;
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productType = 0;
    uint8_t reserved = 0;
};

// What GetSystemInfo reports to the running process (literal, not emulated).
struct SystemInfo {
    uint32_t oemId = 0;
    uint32_t numberOfProcessors = 0;
    uint32_t pageSize = 0;
    uint32_t processorType = 0;
    uint64_t minimumApplicationAddress = 0;
    uint64_t maximumApplicationAddress = 0;
    uint64_t activeProcessorMask = 0;
    uint16_t processorArchitecture = 0;
};

struct UtcTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class System {
public:
    virtual ~System() = default;

    // GetLastError/SetLastError of the calling thread.
    virtual uint32_t lastError() = 0;
    virtual void setLastError(uint32_t code) = 0;
    // FormatMessage's text for a system error code, as the system gives it.
    virtual std::string errorMessage(uint32_t code) = 0;

    // GetVersionExA with the extended (156) or basic (148) record; false sets lastError.
    virtual bool version(OsVersion& out, bool extended) = 0;
    virtual bool computerName(std::string& out) = 0;
    virtual bool userName(std::string& out) = 0;
    virtual SystemInfo systemInfo() = 0;
    virtual uint32_t logicalDrives() = 0;
    virtual uint32_t driveType(const std::string& rootPath) = 0;

    // GetTempPathA into a buffer of 260 characters: the length written, the length needed
    // (261 or more) when it does not fit, or 0 with lastError set.
    virtual uint32_t tempPath(std::string& out) = 0;
    virtual bool windowsDirectory(std::string& out) = 0;
    virtual bool systemDirectory(std::string& out) = 0;
    // GetSystemWow64DirectoryA; false where the system has none.
    virtual bool systemWow64Directory(std::string& out) = 0;
    // The system's known folder of application data common to all users (SHGetFolderPathA with
    // CSIDL_COMMON_APPDATA, bound by name from shell32.dll of the system folder); false where
    // the system has none.
    virtual bool commonAppDataFolder(std::string& out) = 0;
    // GetCurrentDirectoryW.
    virtual bool currentDirectory(std::string& out) = 0;
    // Full path of the process's main module (the program, not the engine library).
    virtual bool mainModulePath(std::string& out) = 0;

    // True when the engine must behave as a 32-bit program on 64-bit Windows: both builds
    // answer true on 64-bit Windows. False when the platform cannot answer.
    virtual bool isWow64() = 0;
    // Literal: the running process is a 32-bit process on 64-bit Windows (IsWow64Process).
    virtual bool isWow64Process() = 0;
    // Wow64DisableWow64FsRedirection (or Wow64EnableWow64FsRedirection(FALSE)) bound by name.
    virtual bool disableFsRedirection() = 0;

    virtual uint32_t tickCount() = 0;
    // GetSystemTime.
    virtual UtcTime utcNow() = 0;
    // A FILETIME (UTC) as local time in the system's time zone, with the daylight saving rule
    // in force at that time (SystemTimeToTzSpecificLocalTime). False when it cannot be converted.
    virtual bool localFileTime(uint64_t utc, uint64_t& local) = 0;
    virtual void sleep(uint32_t milliseconds) = 0;

    // The ANSI code page and its services.
    virtual uint32_t ansiCodePage() = 0;
    virtual bool isDbcsLeadByte(uint8_t byte) = 0;
    // MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED); false when the bytes cannot be converted.
    virtual bool ansiToUtf16(const char* bytes, size_t count, std::u16string& out) = 0;
    // Text as the engine's commands print it, in the code page of their consoles: the OEM code
    // page (MultiByteToWideChar(CP_OEMCP)); a byte it has no character for becomes what the
    // system converts it to. False when the bytes cannot be converted.
    virtual bool oemToUtf16(const char* bytes, size_t count, std::u16string& out) = 0;
    // MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS): false when the system has no such code
    // page or the bytes are not valid in it.
    virtual bool codePageToUtf16(uint32_t codePage, const char* bytes, size_t count, std::u16string& out) = 0;
    // The bytes by which the ANSI code page writes one character (WideCharToMultiByte), false
    // when the code page cannot hold it: converting the bytes back must give the character again.
    virtual bool unicodeToAnsi(uint32_t codePoint, std::string& bytes) = 0;
    // IsTextUnicode with every test (no mask) returning exactly TRUE.
    virtual bool isTextUnicode(const void* bytes, size_t count) = 0;
};

}  // namespace zep
