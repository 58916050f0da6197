#include "engine/files/registry_path.h"

#include <tinyxml.h>

#include <cctype>
#include <iterator>

#include "engine/core/archive_names.h"
#include "engine/core/helpers.h"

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
    return fileNameSafe("REG-" + name + ".xml");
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
        file.name = registryDumpFileName(reg ? reg : "");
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
