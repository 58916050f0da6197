#pragma once
// Registry dump files: keys with their values and every subkey below them, written by hand as
// XML lines. On 64-bit Windows the engine, a 32-bit program, dumps the redirected parts of the
// registry in both views: first the 64-bit view, then its own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/owned_element.h"

namespace zep {

class TextFileWriter;

// Per key at most this many values and subkeys are written, and enumeration of either stops
// after this many failures.
constexpr uint32_t kMaxRegistryEntries = 10000;
constexpr int kMaxRegistryFailures = 100;

// One dump pass: the view it reads and the redirected prefix that the dumped path starts with
// (index -1: none, or not a 32-bit program on 64-bit Windows).
struct RegistryViewChoice {
    bool use64BitView = false;
    int prefixIndex = -1;
    size_t prefixLength = 0;
};

// The name under which a key of this pass is shown, its control characters as %XX and escaped
// for XML: in the program's own view of a redirected part, with "\Wow6432Node" after the prefix.
//   HKEY_LOCAL_MACHINE\SOFTWARE\Corvan  ->  HKEY_LOCAL_MACHINE\Software\Wow6432Node\Corvan
std::string registryViewName(const std::string& path, const RegistryViewChoice& view);

// The "Value" line of one value (without its line end).
std::string formatRegistryValue(const std::string& name, uint32_t type, const uint8_t* data, size_t length);

// The key's lines, then those of every subkey below it, depth first; true when the key opened.
bool dumpRegistryKey(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view);
// The "Value" line of the value that path names; true when it was read.
bool dumpRegistryValue(const std::string& path, TextFileWriter& file, const RegistryViewChoice& view);

// The "Error" of a dump that a stop request cut short (the file then says so too).
extern const char kRegistryDumpStopped[];

// Writes the passes of keyPath into the dump file at path (created when first, appended to
// otherwise; closed with its last lines when last) and returns the task's "CollectReg" element.
// Once stop (when given) is set, the dump ends at the next value or subkey, the file is closed
// with its last lines and the element's "Error" is kRegistryDumpStopped.
OwnedElement writeRegistryDump(const std::string& keyPath, bool isWow64, const std::string& path,
                               const std::string& encoding, bool first, bool last,
                               const std::atomic<bool>* stop = nullptr);

}  // namespace zep
