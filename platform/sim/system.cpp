/*
 * Answers the System queries of a simulated machine from the recorded values in s_.system, while
 * s_.core supplies the last error code, failures injected by the name of the Win32 call, and a
 * hold that the methods reading or changing shared state take first. The clock only moves when
 * tickCount or sleep is called, so time in the simulation is reproducible. The code-page methods
 * share one scheme: single bytes stand for the code point of the same value, and a lead byte with
 * its trail byte forms one 16-bit character, which unicodeToAnsi turns back into the same two
 * bytes.
 */
#include <cctype>
#include <cstring>

#include "platform/sim/areas.h"

namespace zep::sim {

uint32_t SimSystem::lastError() { return s_.core.lastError(); }
void SimSystem::setLastError(uint32_t code) { s_.core.setLastError(code); }

// Only the listed codes have a text; any other code gives an empty string.
std::string SimSystem::errorMessage(uint32_t code) {
    switch (code) {
        case err::kFileNotFound: return "The system cannot find the file specified.\r\n";
        case err::kPathNotFound: return "The system cannot find the path specified.\r\n";
        case err::kAccessDenied: return "Access is denied.\r\n";
        case err::kNotEnoughMemory: return "Not enough memory resources are available to process this command.\r\n";
        case err::kSharingViolation:
            return "The process cannot access the file because it is being used by another process.\r\n";
        case err::kDiskFull: return "There is not enough space on the disk.\r\n";
        case err::kFilenameTooLong: return "The filename or extension is too long.\r\n";
        case err::kStoppedOnSymlink: return "The create operation stopped after reaching a symbolic link.\r\n";
        default: return "";
    }
}

bool SimSystem::version(OsVersion& out, bool extended) {
    // The failure name differs for the extended call, so a failure can be injected for one form of
    // the record without the other.
    if (s_.core.failing(extended ? "GetVersionExA(ex)" : "GetVersionExA")) return false;
    if (extended && !s_.system.extendedVersion) {
        s_.core.setLastError(err::kInvalidParameter);
        return false;
    }
    out = s_.system.version;
    // The basic record lacks the service pack, suite and product fields, so they are cleared even
    // when the recorded version holds them.
    out.infoSize = extended ? 156 : 148;
    if (!extended) {
        out.servicePackMajor = out.servicePackMinor = out.suiteMask = 0;
        out.productType = out.reserved = 0;
    }
    return true;
}

bool SimSystem::computerName(std::string& out) {
    if (s_.core.failing("GetComputerNameA")) return false;
    out = s_.system.computerName;
    return true;
}

bool SimSystem::userName(std::string& out) {
    if (s_.core.failing("GetUserNameA")) return false;
    out = s_.system.userName;
    return true;
}

SystemInfo SimSystem::systemInfo() { return s_.system.info; }
uint32_t SimSystem::logicalDrives() { return s_.system.logicalDrives; }

uint32_t SimSystem::driveType(const std::string& rootPath) {
    if (rootPath.empty()) return 0;
    // Only the first character counts, upper-cased, so "c:\" and "C:" find the same entry; an
    // unknown letter gives 1 and an empty path gives 0.
    auto it = s_.system.driveTypes.find(static_cast<char>(std::toupper(static_cast<unsigned char>(rootPath[0]))));
    return it == s_.system.driveTypes.end() ? 1 : it->second;
}

uint32_t SimSystem::tempPath(std::string& out) {
    if (s_.core.failing("GetTempPathA")) return 0;
    const std::string& t = s_.system.tempPath;
    // The count includes the terminating zero: a 260-character path needs 261 and leaves out
    // unchanged, while a 259-character path fits and returns 259.
    if (t.size() + 1 > 260) return static_cast<uint32_t>(t.size() + 1);
    out = t;
    return static_cast<uint32_t>(t.size());
}

bool SimSystem::windowsDirectory(std::string& out) {
    out = s_.system.windowsDirectory;
    return true;
}

bool SimSystem::systemDirectory(std::string& out) {
    if (s_.core.failing("GetSystemDirectoryA")) return false;
    out = s_.system.systemDirectory;
    return true;
}

bool SimSystem::systemWow64Directory(std::string& out) {
    // Fails without a failure check, and derives the folder from windowsDirectory, so "C:\WINDOWS"
    // gives "C:\WINDOWS\SysWOW64".
    if (!s_.system.is64BitWindows) {
        s_.core.setLastError(err::kCallNotImplemented);
        return false;
    }
    out = s_.system.windowsDirectory + "\\SysWOW64";
    return true;
}

bool SimSystem::commonAppDataFolder(std::string& out) {
    // An empty recorded folder stands for a system that has none.
    if (s_.system.commonAppDataFolder.empty()) {
        s_.core.setLastError(err::kFileNotFound);
        return false;
    }
    out = s_.system.commonAppDataFolder;
    return true;
}

bool SimSystem::currentDirectory(std::string& out) {
    const auto held = s_.core.hold();
    out = s_.system.currentDirectory;
    return true;
}

bool SimSystem::mainModulePath(std::string& out) {
    if (s_.core.failing("GetModuleFileNameA")) return false;
    out = s_.system.mainModulePath;
    return true;
}

// Unlike isWow64Process, this answer can be turned to false by an injected failure.
bool SimSystem::isWow64() { return s_.system.is64BitWindows && !s_.core.failing("IsWow64Process"); }

bool SimSystem::isWow64Process() { return s_.system.is64BitWindows; }

bool SimSystem::disableFsRedirection() {
    const auto held = s_.core.hold();
    // On a 32-bit system this fails without setting lastError.
    if (!s_.system.is64BitWindows || s_.core.failing("Wow64DisableWow64FsRedirection")) return false;
    s_.system.fsRedirectionDisabled = true;
    return true;
}

uint32_t SimSystem::tickCount() {
    const auto held = s_.core.hold();
    // Each call returns the current value and then advances it by tickStep, so with tick 1000 and
    // step 16 successive calls give 1000, 1016, 1032.
    const uint32_t now = s_.system.tick;
    s_.system.tick += s_.system.tickStep;
    return now;
}

UtcTime SimSystem::utcNow() { return s_.system.now; }

bool SimSystem::localFileTime(uint64_t utc, uint64_t& local) {
    if (s_.core.failing("SystemTimeToTzSpecificLocalTime")) return false;
    // A FILETIME counts 100-nanosecond units, so one minute is 60 * 10,000,000; an offset of +60
    // minutes adds 36,000,000,000.
    constexpr int64_t kTicksPerMinute = 600000000;
    const int64_t shifted = static_cast<int64_t>(utc) + int64_t{s_.system.utcOffsetMinutes} * kTicksPerMinute;
    // A time earlier than a westward offset would become negative and is refused.
    if (shifted < 0) {
        s_.core.setLastError(err::kInvalidParameter);
        return false;
    }
    local = static_cast<uint64_t>(shifted);
    return true;
}
void SimSystem::sleep(uint32_t milliseconds) {
    const auto held = s_.core.hold();
    // Advances the simulated clock by the full time instead of waiting, so the next tickCount
    // reflects the sleep.
    s_.system.tick += milliseconds;
}
uint32_t SimSystem::ansiCodePage() { return s_.system.codePage; }

bool SimSystem::isDbcsLeadByte(uint8_t byte) {
    for (uint8_t b : s_.system.dbcsLeadBytes)
        if (b == byte) return true;
    return false;
}

// The simulated code pages map a byte to the code point of the same value (Latin-1) and a
// lead byte with its trail byte to one character 0x8000 + lead * 256 + trail.
bool SimSystem::ansiToUtf16(const char* bytes, size_t count, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (isDbcsLeadByte(b)) {
            if (i + 1 < count) {
                // The ++i consumes the trail byte so the loop skips it; the sum is kept modulo
                // 0x10000, so lead 0x81 with trail 0x40 gives 0x10140, stored as 0x0140.
                out.push_back(static_cast<char16_t>(0x8000 + (b << 8) + static_cast<uint8_t>(bytes[++i])));
            } else {
                out.push_back(u'\u30FB');  // a lone lead byte becomes the default character
            }
        } else {
            out.push_back(static_cast<char16_t>(b));
        }
    }
    // Conversion never fails: every byte, including a lone lead byte, yields a character.
    return true;
}

// The upper half of code page 437, the OEM code page of the recorded systems.
constexpr char16_t kOem437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

bool SimSystem::oemToUtf16(const char* bytes, size_t count, std::u16string& out) {
    // When the OEM page differs, bytes below 0x80 map to themselves and the upper half goes
    // through the table, so 0x80 becomes kOem437[0], U+00C7.
    if (s_.system.oemCodePage == s_.system.codePage) return ansiToUtf16(bytes, count, out);
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : kOem437[b - 0x80]);
    }
    return true;
}

// Enough of IsTextUnicode for recorded command output: a UTF-16 byte-order mark, or text whose
// odd bytes are mostly zero.
// The simulated system knows its own code page and ISO 8859-1.
bool SimSystem::codePageToUtf16(uint32_t codePage, const char* bytes, size_t count, std::u16string& out) {
    if (codePage == s_.system.codePage) return ansiToUtf16(bytes, count, out);
    // Any other code page fails without setting lastError.
    if (codePage != 28591) return false;
    out.clear();
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i])));
    return true;
}

// The inverse of ansiToUtf16.
bool SimSystem::unicodeToAnsi(uint32_t codePoint, std::string& bytes) {
    // A code point below 0x100 that is not a lead byte is written as that single byte.
    if (codePoint < 0x100 && !isDbcsLeadByte(static_cast<uint8_t>(codePoint))) {
        bytes.assign(1, static_cast<char>(codePoint));
        return true;
    }
    if (codePoint > 0xFFFF || s_.system.dbcsLeadBytes.empty()) return false;
    // The mask undoes the wrap of ansiToUtf16: 0x0140 gives (0x0140 - 0x8000) & 0xFFFF = 0x8140,
    // lead 0x81 and trail 0x40.
    const uint32_t pair = (codePoint - 0x8000) & 0xFFFF;
    // If the derived first byte were not a lead byte, the two bytes would convert back as two
    // characters, so the code point is refused.
    if (!isDbcsLeadByte(static_cast<uint8_t>(pair >> 8))) return false;
    bytes = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    return true;
}

bool SimSystem::isTextUnicode(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (count < 2) return false;
    // The little-endian byte-order mark, FF FE.
    if (p[0] == 0xFF && p[1] == 0xFE) return true;
    size_t zeros = 0;
    for (size_t i = 1; i < count; i += 2)
        if (p[i] == 0) ++zeros;
    // At least three quarters of the odd-position bytes must be zero: with 9 bytes there are 4
    // such bytes and 3 zeros suffice.
    return zeros * 4 >= (count / 2) * 3;
}

}  // namespace zep::sim
