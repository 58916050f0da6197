#pragma once
// Small helpers that the driver, the archive writer and the tasks share.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/messages.h"
#include "platform/system.h"

class TiXmlElement;
struct ArchiveAddition;

namespace zep {

// The failure of getTempFolder: the platform's error code.
struct TempFolderError {
    uint32_t code;
};

// The result text of a task whose output file path cannot be made. The misspelling is the text
// the system has always written; logs are read by it, so it stays.
inline constexpr char kOutputPathFailed[] = "Could not create ouput file";

// The temporary folder, ending in a backslash. Throws TempFolderError.
std::string getTempFolder();

// The longest text the system expands, and the longest expansion it gives: 32,767 characters
// with the terminating NUL.
constexpr size_t kLongestExpansion = 32766;

// Environment references expanded; nothing for null, for a text or an expansion longer than
// kLongestExpansion (the last error is then ERROR_FILENAME_EXCED_RANGE), or when the platform
// cannot expand.
std::optional<std::string> expandEnvironment(const char* text);

// Why the system would refuse path for being too long: 32,767 characters with the NUL, counting
// the long-path prefix the platform puts before it. Empty when it fits.
std::string pathTooLong(const std::string& path);

// Sets "Error" to the message's text.
void setErrorMessage(TiXmlElement* element, MessageId message);

// Names in "ArchiveEntry" the entry that holds an archived file when that entry is not named
// after the file's path (a later write of the file, a name taken by another file, a cut copy, a
// character replaced), so that the record points at it.
void nameArchiveEntry(TiXmlElement& element, const ArchiveAddition& added);

// The system's version: the extended record, or the basic one when the system has no other.
std::optional<OsVersion> readOsVersion();

// Windows 95, 98 or ME, or a system whose version cannot be read at all.
bool isWindows9x();

// A file name made from outside text: each character that a file name cannot hold (a path
// separator among them) becomes "_", so that the name stays one file in its folder.
std::string fileNameSafe(std::string name);

// Why name is no plain file name of a folder (empty when it is one): a name that the
// configuration gives for a file of the run must stay in the log folder, so it may hold no path
// separator, drive or stream (":"), be no device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, and
// COM and LPT with a superscript 1, 2 or 3, also with an extension), not be "." or "..", not
// end in a dot or a blank (the system drops them and opens another name), and hold no wildcard
// or other character that a file name cannot hold.
//   "reg.xml" -> ""     "..\\x.txt" -> "it holds a path separator"     "nul.txt" -> "it is the device NUL"
std::string fileNameProblem(const std::string& name);

// atoi's reading: leading blanks, an optional sign, digits up to the first other character;
// 0 without digits. Values beyond 32 bits wrap.
uint32_t leadingInteger(const char* text);

// The value of a "jobs" setting: a whole number from 1 to kMaxCommandJobs with nothing else
// (blanks around it allowed); nothing otherwise, or when text is null.
std::optional<uint32_t> jobsValue(const char* text);

// Letters compared without regard to case.
bool equalsIgnoringCase(const std::string& a, const char* b);

}  // namespace zep
