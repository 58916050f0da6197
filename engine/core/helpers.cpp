/*
 * Helpers that keep outside text within what the system accepts: environment expansion and path
 * lengths are checked against the 32,766-character limit, configured file names are either
 * rewritten (fileNameSafe) or refused with a reason (fileNameProblem, which reuses
 * equalsIgnoringCase through deviceNamed), and configuration numbers are read strictly (jobsValue)
 * or as atoi reads them (leadingInteger). The rest are stateless conveniences for the temporary
 * folder, record attributes and the system version, with isWindows9x built on readOsVersion.
 */
#include "engine/core/helpers.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>

#include "engine/core/log_text.h"
#include "engine/zep.h"
#include "platform/platform.h"

namespace zep {

std::string getTempFolder() {
    std::string path;
    const uint32_t length = sys().tempPath(path);
    // Zero means the platform call failed, and its last error is thrown; a length of 261 or more,
    // too long for a 260-character buffer, is reported as kPathNotFound.
    if (length == 0) throw TempFolderError{sys().lastError()};
    if (length >= 261) throw TempFolderError{err::kPathNotFound};
    return path;
}

std::optional<std::string> expandEnvironment(const char* text) {
    if (!text) return std::nullopt;
    std::string out;
    // The source is checked before expanding as well, so an over-long text never reaches the
    // platform.
    if (std::strlen(text) > kLongestExpansion) {
        sys().setLastError(err::kFilenameTooLong);
        return std::nullopt;
    }
    if (!env().expand(text, out)) return std::nullopt;
    if (out.size() > kLongestExpansion) {
        sys().setLastError(err::kFilenameTooLong);
        return std::nullopt;
    }
    return out;
}

std::string pathTooLong(const std::string& path) {
    // The platform hands long paths to the system in their long form: "\\?\" before a drive
    // path, "\\?\UNC\" instead of the "\\" of a network one, which take room of their own.
    constexpr size_t kLongPathLimit = 32766;
    // Drive paths gain four characters, a path already in long form gains none, and a network path
    // swaps two characters for eight, gaining six, so it may hold 32,760.
    size_t prefix = 4;
    if (path.rfind("\\\\?\\", 0) == 0)
        prefix = 0;
    else if (path.rfind("\\\\", 0) == 0)
        prefix = 6;
    const size_t limit = kLongPathLimit - prefix;
    if (path.size() <= limit) return {};
    return "The path is " + std::to_string(path.size()) + " characters long; the system takes at most " +
           std::to_string(limit) + ".";
}

void setErrorMessage(TiXmlElement* element, MessageId message) { element->SetAttribute("Error", messageText(message)); }

void nameArchiveEntry(TiXmlElement& element, const ArchiveAddition& added) {
    if (added.added && added.copy) element.SetAttribute("ArchiveEntry", escapeControlChars(added.entry.c_str()).c_str());
}

std::optional<uint32_t> jobsValue(const char* text) {
    if (!text) return std::nullopt;
    const std::string s(text);
    const size_t begin = s.find_first_not_of(' ');
    const size_t end = s.find_last_not_of(' ');
    // An empty or all-blank text gives npos; more than three characters between the first and last
    // non-blank are refused, so value cannot overflow: " 12 " spans index 1 to 2.
    if (begin == std::string::npos || end - begin >= 3) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = begin; i <= end; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(s[i] - '0');
    }
    if (value < 1 || value > kMaxCommandJobs) return std::nullopt;
    return value;
}

uint32_t leadingInteger(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
    // Negation wraps as unsigned: "-5" gives 4294967291.
    return negative ? 0u - value : value;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Equal only when both texts end at the same index: "ab" against "abc" is false.
    return i == a.size() && !b[i];
}

std::string fileNameSafe(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"/\\|?*", c)) c = '_';
    return name;
}

namespace {

// The device names the system opens in every folder, with or without an extension; the
// superscript digits one to three (UTF-8) are ports too.
constexpr const char* kDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                        "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                        "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
                                        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",
                                        "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};

// "nul.txt" and "NUL .txt" name the device NUL: the part before the first dot, blanks at its end
// dropped.
const char* deviceNamed(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : kDeviceNames)
        if (equalsIgnoringCase(stem, device)) return device;
    return nullptr;
}

}  // namespace

std::string fileNameProblem(const std::string& name) {
    if (name.empty()) return "it is empty";
    if (name.find_first_of("\\/") != std::string::npos) return "it holds a path separator";
    if (name.find(':') != std::string::npos) return "it names a drive or a stream (\":\")";
    if (name == "." || name == "..") return "it names a folder";
    if (const char* device = deviceNamed(name)) return std::string("it is the device ") + device;
    // Reached only after the device check, so "nul." is reported as the device NUL.
    if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a blank";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("<>\"|?*", c))
            return "it holds a character that a file name cannot hold";
    return {};
}

std::optional<OsVersion> readOsVersion() {
    OsVersion v;
    // The extended record is asked for first; the basic one only when that fails.
    if (!sys().version(v, true) && !sys().version(v, false)) return std::nullopt;
    return v;
}

bool isWindows9x() {
    const std::optional<OsVersion> v = readOsVersion();
    if (!v) return true;
    return v->platformId == 1 && v->major == 4 && (v->minor == 0 || v->minor == 10 || v->minor == 90);
}

}  // namespace zep
