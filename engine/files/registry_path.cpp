#include "engine/files/registry_path.h"

#include <tinyxml.h>

#include <cctype>
#include <iterator>

#include "engine/core/archive_names.h"
#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/files/sha1.h"
#include "platform/unicode.h"

namespace zep {
namespace {

struct RootName {
    const char* name;
    RegRoot root;
};

const RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    {"HKEY_USERS", RegRoot::Users},
};

const char* const kWow64Prefixes[] = {
    "HKEY_CLASSES_ROOT",
    "HKEY_CURRENT_USER\\Software\\Classes",
    "HKEY_LOCAL_MACHINE\\Software\\Classes",
    "HKEY_LOCAL_MACHINE\\Software",
    "HKEY_USERS\\.DEFAULT\\Software\\Classes",
};

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The length of a UTF-8 text in UTF-16 units, the measure of a file name's length.
size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        uint32_t c = 0;
        size_t length = 1;
        unicode::decodeUtf8(text.data(), text.size(), at, c, length);
        units += c > 0xFFFF ? 2 : 1;
        at += length;
    }
    return units;
}

// The whole characters of a UTF-8 text that fit in that many UTF-16 units.
std::string startOf(const std::string& text, size_t units) {
    size_t at = 0;
    while (at < text.size()) {
        uint32_t c = 0;
        size_t length = 1;
        unicode::decodeUtf8(text.data(), text.size(), at, c, length);
        const size_t needed = c > 0xFFFF ? 2 : 1;
        if (needed > units) break;
        units -= needed;
        at += length;
    }
    return text.substr(0, at);
}

// The first eight hexadecimal digits of the text's SHA-1.
std::string shortDigest(const std::string& text) {
    Sha1Context sha1;
    sha1.update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t digest[20];
    sha1.finalise(digest);
    return toHexString(digest, 4);
}

// Every occurrence of from replaced by to, the search going on after each inserted text.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::optional<RegistryPath> parseRegistryPath(const std::string& path) {
    for (const RootName& r : kRoots) {
        const std::string name = r.name;
        if (path.compare(0, name.size(), name) != 0) continue;
        return RegistryPath{r.root, path.size() > name.size() + 1 ? path.substr(name.size() + 1) : std::string()};
    }
    return std::nullopt;
}

std::optional<RegistryValuePath> parseRegistryValuePath(const std::string& path) {
    const std::optional<RegistryPath> key = parseRegistryPath(path);
    if (!key) return std::nullopt;
    const size_t split = key->subKey.rfind('\\');
    if (split == std::string::npos) return std::nullopt;
    return RegistryValuePath{key->root, key->subKey.substr(0, split), key->subKey.substr(split + 1)};
}

int findWow64Prefix(const std::string& path, size_t& prefixLength) {
    for (int i = 0; i < static_cast<int>(std::size(kWow64Prefixes)); ++i) {
        if (!startsWithIgnoringCase(path, kWow64Prefixes[i])) continue;
        prefixLength = std::char_traits<char>::length(kWow64Prefixes[i]);
        return i;
    }
    return -1;
}

const char* wow64Prefix(int index) { return kWow64Prefixes[index]; }

std::string registryDumpFileName(const std::string& keyPath) {
    std::string name = replaceAll(keyPath, "HKEY_LOCAL_MACHINE\\", "HKLM\\");
    name = replaceAll(name, "HKEY_CURRENT_USER\\", "HKCU\\");
    name = replaceAll(name, "\\", "-");
    name = fileNameSafe("REG-" + name + ".xml");
    if (utf16Length(name) <= kLongestDumpFileName) return name;
    const std::string suffix = "~" + shortDigest(name) + ".xml";
    return startOf(name, kLongestDumpFileName - suffix.size()) + suffix;
}

RegistryDumpFile chooseRegistryDumpFile(const TiXmlElement& task, bool& regLogActive, std::string& regLogName) {
    RegistryDumpFile file;
    if (!regLogActive) {
        if (const char* shared = task.Attribute("reglog")) {
            regLogName = shared;
            regLogActive = true;
        }
        file.first = true;
    }
    if (regLogActive) {
        file.name = regLogName;
        file.shared = true;
        if (task.Attribute("regendlog") || task.Attribute("endreglog")) regLogActive = false;
    } else {
        const char* reg = task.Attribute("reg");
        const std::optional<std::string> expanded = expandEnvironment(reg ? reg : "");
        file.name = registryDumpFileName(expanded ? *expanded : reg ? reg : "");
    }
    file.last = !regLogActive;
    return file;
}

std::string unusedFileName(const std::string& name, const std::set<std::string>& used) {
    for (unsigned n = 1;; ++n) {
        const std::string candidate = countedFileName(name, n);
        if (!used.count(entryNameKey(candidate))) return candidate;
    }
}

}  // namespace zep
