#pragma once
// Registry paths as the configuration writes them (HKEY_LOCAL_MACHINE\SOFTWARE\Corvan), and
// the names of the dump files that registry tasks write.
#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "platform/registry.h"

class TiXmlElement;

namespace zep {

struct RegistryPath {
    RegRoot root;
    std::string subKey;  // the key below the root; empty for the root itself
};

// The root is one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS,
// matched with case at the start of the path; the key below it is the text after the root
// name and one separator. Nothing for any other start (abbreviations such as HKLM included).
std::optional<RegistryPath> parseRegistryPath(const std::string& path);

// A value's path: the key below the root up to the last backslash, the value name after it.
struct RegistryValuePath {
    RegRoot root;
    std::string subKey;
    std::string valueName;
};
std::optional<RegistryValuePath> parseRegistryValuePath(const std::string& path);

// The part of the registry that a 32-bit program on 64-bit Windows sees redirected: the
// index of the first prefix (compared without case) that starts path, and its length; -1
// when none does.
int findWow64Prefix(const std::string& path, size_t& prefixLength);
const char* wow64Prefix(int index);

// The longest dump file name, in UTF-16 units: a file name takes 255, and a counter (the name's
// second file) may still be added.
constexpr size_t kLongestDumpFileName = 240;

// "REG-", the key path with its roots HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER shortened to
// HKLM and HKCU and its backslashes turned into dashes, and ".xml"; every character that a file
// name cannot hold becomes "_":
//   HKEY_LOCAL_MACHINE\SOFTWARE\Corvan  ->  REG-HKLM-SOFTWARE-Corvan.xml
// A name longer than kLongestDumpFileName keeps its start, then "~", the first eight (upper-case)
// hexadecimal digits of the SHA-1 of the whole name (so that two long keys with the same start
// keep names of their own) and ".xml".
std::string registryDumpFileName(const std::string& keyPath);

// The dump file of one "CollectReg" task. Consecutive tasks share a file from one that names
// it in "reglog" to one that carries "regendlog" (or "endreglog"); the others write a file
// of their own, named after their key with its environment references expanded (the name is
// made a file name after the expansion, so that no value of a variable leads it elsewhere).
struct RegistryDumpFile {
    std::string name;
    bool first = false;  // creates the file and writes its opening lines
    bool last = false;   // writes its closing lines and archives it
    bool shared = false;  // named by "reglog"
};
RegistryDumpFile chooseRegistryDumpFile(const TiXmlElement& task, bool& regLogActive, std::string& regLogName);

// name, or the first of name(2), name(3) ... (the counter before the extension) whose
// entryNameKey is not in used.
std::string unusedFileName(const std::string& name, const std::set<std::string>& used);

}  // namespace zep
