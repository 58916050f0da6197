#include "engine/files/path_expression.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace zep {
namespace {

constexpr size_t kRegistryTextSize = 260;
constexpr size_t kExpandedPathSize = 260;  // characters, terminator included

struct RootName {
    const char* name;
    RegRoot root;
};

// Compared with the start of the text in this order; abbreviations such as HKLM are not taken.
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    {"HKEY_USERS", RegRoot::Users},
};

}  // namespace

PathExpressionParts splitPathExpression(const std::string& expression) {
    PathExpressionParts parts;
    const size_t star = expression.find('*');
    if (star == std::string::npos) {
        parts.base = expression;
        parts.remainder = "*";
        return parts;
    }
    parts.base = expression.substr(0, star);
    parts.remainder = expression.substr(star);

    const size_t before = star == 0 ? std::string::npos : expression.rfind('\\', star - 1);
    if (before != std::string::npos && star - before > 1) {
        parts.prefix = expression.substr(before + 1, star - before - 1);
        parts.base = expression.substr(0, before + 1);
    }
    const size_t after = expression.find('\\', star);
    if (after != std::string::npos && after - star > 1) {
        parts.suffix = expression.substr(star + 1, after - star - 1);
        parts.remainder = expression.substr(after);
        parts.base = before == std::string::npos ? std::string() : expression.substr(0, before + 1);
    }
    return parts;
}

std::string readRegistryText(const std::string& reg) {
    const RootName* root = nullptr;
    for (const RootName& r : kRoots) {
        if (reg.compare(0, std::strlen(r.name), r.name) == 0) {
            root = &r;
            break;
        }
    }
    if (!root) return {};
    // The root name and the one separator after it.
    const std::string rest = reg.substr(std::min(reg.size(), std::strlen(root->name) + 1));
    const size_t last = rest.rfind('\\');
    if (last == std::string::npos) return {};

    Registry::Key key;
    if (zep::reg().open(root->root, rest.substr(0, last), RegView::Own, regaccess::kQueryValue, key) != err::kSuccess)
        return {};
    RegValue value;
    if (zep::reg().queryValue(key.get(), rest.substr(last + 1), kRegistryTextSize, value) != err::kSuccess) return {};
    // Data of any type is taken as text, up to its first NUL.
    const std::string data(value.data.begin(), value.data.end());
    return data.substr(0, data.find('\0'));
}

std::string resolveTaskPath(const char* reg, const char* path) {
    std::string resolved;
    if (reg) resolved = readRegistryText(reg);
    if (path) {
        if (!resolved.empty()) {
            const bool endsWithBackslash = resolved.back() == '\\';
            const bool startsWithBackslash = path[0] == '\\';
            if (endsWithBackslash && startsWithBackslash) resolved.pop_back();
            if (!endsWithBackslash && !startsWithBackslash) resolved += '\\';
        }
        resolved += path;
    }
    if (resolved.empty()) return {};
    // The registry text is joined before the expansion, so references in its data expand too.
    std::string expanded;
    if (!env().expand(resolved, expanded) || expanded.size() >= kExpandedPathSize) return {};
    return expanded;
}

}  // namespace zep
