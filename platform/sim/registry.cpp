/*
 * Serves registry calls from the simulated trees through handles. open and openSubKey build an
 * upper-case key path for openPath, which stores it in open_ under a new handle, and later
 * queries, enumerations and closes find the key by that handle. Values are looked up again in the
 * view's tree on each call, while the subkey list is cached per handle. Each entry point takes the
 * system lock, and all but close consult the core's failure table under the Win32 call name they
 * stand for.
 */
#include <algorithm>

#include "platform/sim/areas.h"

namespace zep::sim {
namespace {

const char* rootName(RegRoot root) {
    switch (root) {
        case RegRoot::ClassesRoot: return "HKCR";
        case RegRoot::CurrentUser: return "HKCU";
        case RegRoot::LocalMachine: return "HKLM";
        case RegRoot::Users: return "HKU";
        case RegRoot::CurrentConfig: return "HKCC";
    }
    return "";
}

// Names compare without case and the first match in list order wins; a null node, such as a root
// with no tree entry, finds nothing.
const std::pair<std::string, RegValue>* findValue(const SimPlatform::RegKeyNode* node, const std::string& name) {
    if (!node) return nullptr;
    const std::string wanted = upper(name);
    for (const auto& value : node->values)
        if (upper(value.first) == wanted) return &value;
    return nullptr;
}

}  // namespace

bool SimRegistry::close(RawHandle key) {
    const auto held = s_.core.hold();
    // True only when the handle was open, so closing the same handle twice gives false.
    return open_.erase(key) == 1;
}

uint32_t SimRegistry::open(RegRoot root, const std::string& subKey, RegView view, uint32_t,
                           Key& out) {
    const auto held = s_.core.hold();
    std::string path = rootName(root);
    if (!subKey.empty()) path += "\\" + subKey;
    // A root opened with an empty subKey passes isRoot, so "HKCU" opens even when the tree holds
    // no such key.
    return openPath(upper(path), subKey.empty(), view, out);
}

uint32_t SimRegistry::openSubKey(RawHandle parent, const std::string& name, RegView view, uint32_t, Key& out) {
    const auto held = s_.core.hold();
    auto p = open_.find(parent);
    if (p == open_.end()) return err::kInvalidHandle;
    // The parent's stored path is already upper case, so only the new name is converted:
    // "HKLM\SOFTWARE" and "Zep" give "HKLM\SOFTWARE\ZEP".
    return openPath(p->second.path + "\\" + upper(name), false, view, out);
}

// A root always opens; any other key must be in the tree.
uint32_t SimRegistry::openPath(const std::string& path, bool isRoot, RegView view, Key& out) {
    if (s_.core.failing("RegOpenKeyExA")) return s_.core.lastError();
    const auto found = s_.tree(view).find(path);
    if (found == s_.tree(view).end() && !isRoot) return err::kFileNotFound;
    // An existing key with openError refuses every open with that code, a root's included.
    if (found != s_.tree(view).end() && found->second.openError != 0) return found->second.openError;
    // Each open gets a new handle and OpenKey, even for a path that is already open.
    const RawHandle h = next_++;
    open_[h] = OpenKey{view, path, {}, false};
    out = Key(this, h);
    return err::kSuccess;
}

// The node is found again on each call rather than kept in OpenKey, so values set after opening
// are seen; the result is null when the path is not in the tree.
const SimPlatform::RegKeyNode* SimRegistry::node(const OpenKey& k) {
    const auto& tree = s_.tree(k.view);
    const auto it = tree.find(k.path);
    return it == tree.end() ? nullptr : &it->second;
}

// The value a query names, as RegQueryValueExA finds it; the caller holds the system lock.
uint32_t SimRegistry::lookUpValue(RawHandle key, const std::string& name, const RegValue*& out) {
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    if (s_.core.failing("RegQueryValueExA")) return s_.core.lastError();
    const auto* value = findValue(node(k->second), name);
    if (!value) return err::kFileNotFound;
    out = &value->second;
    return err::kSuccess;
}

uint32_t SimRegistry::queryValue(RawHandle key, const std::string& name, size_t maxSize,
                                 RegValue& out) {
    const auto held = s_.core.hold();
    const RegValue* value = nullptr;
    if (const uint32_t error = lookUpValue(key, name, value)) return error;
    // maxSize counts data bytes: 10 bytes of data with maxSize 9 gives kMoreData and leaves out
    // unchanged.
    if (value->data.size() > maxSize) return err::kMoreData;
    out = *value;
    return err::kSuccess;
}

uint32_t SimRegistry::valueSize(RawHandle key, const std::string& name, uint32_t& size) {
    const auto held = s_.core.hold();
    const RegValue* value = nullptr;
    if (const uint32_t error = lookUpValue(key, name, value)) return error;
    size = static_cast<uint32_t>(value->data.size());
    return err::kSuccess;
}

// Paths below the key sort right after it, so its subkeys are found from there on.
const std::vector<std::string>& SimRegistry::subKeys(OpenKey& k) {
    // Built once per handle, so enumKey indexes stay stable between calls, but keys added later
    // are not seen through this handle.
    if (k.subKeysListed) return k.subKeys;
    const auto& tree = s_.tree(k.view);
    const std::string prefix = k.path + "\\";
    for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        // The stored name keeps the case the key was first written in; upper() never changes the
        // length, so prefix.size() cuts it at the right place.
        const std::string rest = it->second.name.substr(prefix.size());
        // Only direct children are kept: under "HKLM\A", "HKLM\A\B" gives "B" and "HKLM\A\B\C" is
        // skipped.
        if (rest.find('\\') == std::string::npos) k.subKeys.push_back(rest);
    }
    k.subKeysListed = true;
    return k.subKeys;
}

uint32_t SimRegistry::queryInfo(RawHandle key, RegKeyInfo& out) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    if (s_.core.failing("RegQueryInfoKeyA")) return s_.core.lastError();
    out = RegKeyInfo{};
    for (const auto& name : subKeys(k->second)) {
        ++out.subKeys;
        out.maxSubKeyLength = std::max<uint32_t>(out.maxSubKeyLength, static_cast<uint32_t>(name.size()));
    }
    if (const auto* n = node(k->second)) {
        for (const auto& [name, v] : n->values) {
            ++out.values;
            out.maxValueNameLength = std::max<uint32_t>(out.maxValueNameLength, static_cast<uint32_t>(name.size()));
            out.maxValueLength = std::max<uint32_t>(out.maxValueLength, static_cast<uint32_t>(v.data.size()));
        }
    }
    return err::kSuccess;
}

uint32_t SimRegistry::enumKey(RawHandle key, uint32_t index, std::string& name) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    if (s_.core.failing("RegEnumKeyExA")) return s_.core.lastError();
    const auto& names = subKeys(k->second);
    if (index >= names.size()) return err::kNoMoreItems;
    name = names[index];
    return err::kSuccess;
}

uint32_t SimRegistry::enumValue(RawHandle key, uint32_t index, uint32_t nameSize, uint32_t dataSize,
                                std::string& name, RegValue& out) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    const auto* n = node(k->second);
    // The range is checked before the injected failure, so an enumeration past the end gets
    // kNoMoreItems even while RegEnumValueA is set to fail.
    if (!n || index >= n->values.size()) return err::kNoMoreItems;
    const auto& [valueName, value] = n->values[index];
    name = valueName;
    if (s_.core.failing("RegEnumValueA")) return s_.core.lastError();
    // The name is already stored at this point, even when an error is returned; nameSize counts
    // the terminating zero, so "Path" needs 5 and 4 gives kMoreData.
    if (valueName.size() + 1 > nameSize || value.data.size() > dataSize) return err::kMoreData;
    out = value;
    return err::kSuccess;
}

}  // namespace zep::sim
