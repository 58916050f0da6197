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

}  // namespace

bool SimRegistry::close(RawHandle key) {
    const auto held = s_.core.hold();
    return open_.erase(key) == 1;
}

uint32_t SimRegistry::open(RegRoot root, const std::string& subKey, RegView view, uint32_t,
                           Key& out) {
    const auto held = s_.core.hold();
    if (s_.core.failing("RegOpenKeyExA")) return s_.core.lastError();
    std::string path = rootName(root);
    if (!subKey.empty()) path += "\\" + subKey;
    path = upper(path);
    if (s_.tree(view).count(path) == 0 && !subKey.empty()) return err::kFileNotFound;
    const RawHandle h = next_++;
    open_[h] = OpenKey{view, path};
    out = Key(this, h);
    return err::kSuccess;
}

uint32_t SimRegistry::queryValue(RawHandle key, const std::string& name, size_t maxSize,
                                 RegValue& out) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    if (s_.core.failing("RegQueryValueExA")) return s_.core.lastError();
    const auto& values = s_.tree(k->second.view)[k->second.path].values;
    for (const auto& [n, v] : values) {
        if (upper(n) != upper(name)) continue;
        if (v.data.size() > maxSize) return err::kMoreData;
        out = v;
        return err::kSuccess;
    }
    return err::kFileNotFound;
}

std::vector<std::string> SimRegistry::subKeys(const OpenKey& k) {
    std::vector<std::string> names;
    const std::string prefix = k.path + "\\";
    for (const auto& [path, node] : s_.tree(k.view)) {
        if (path.rfind(prefix, 0) != 0) continue;
        const std::string rest = node.name.substr(prefix.size());
        if (rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    return names;
}

uint32_t SimRegistry::queryInfo(RawHandle key, RegKeyInfo& out) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    out = RegKeyInfo{};
    for (const auto& name : subKeys(k->second)) {
        ++out.subKeys;
        out.maxSubKeyLength = std::max<uint32_t>(out.maxSubKeyLength, static_cast<uint32_t>(name.size()));
    }
    for (const auto& [n, v] : s_.tree(k->second.view)[k->second.path].values) {
        ++out.values;
        out.maxValueNameLength = std::max<uint32_t>(out.maxValueNameLength, static_cast<uint32_t>(n.size()));
        out.maxValueLength = std::max<uint32_t>(out.maxValueLength, static_cast<uint32_t>(v.data.size()));
    }
    return err::kSuccess;
}

uint32_t SimRegistry::enumKey(RawHandle key, uint32_t index, std::string& name) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    const auto names = subKeys(k->second);
    if (index >= names.size()) return err::kNoMoreItems;
    name = names[index];
    return err::kSuccess;
}

uint32_t SimRegistry::enumValue(RawHandle key, uint32_t index, std::string& name, RegValue& out) {
    const auto held = s_.core.hold();
    auto k = open_.find(key);
    if (k == open_.end()) return err::kInvalidHandle;
    const auto& values = s_.tree(k->second.view)[k->second.path].values;
    if (index >= values.size()) return err::kNoMoreItems;
    name = values[index].first;
    out = values[index].second;
    return err::kSuccess;
}

}  // namespace zep::sim
