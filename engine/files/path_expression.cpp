/*
 * Builds the expression of a file task and splits it for the search. resolveTaskPath reads the
 * registry text through readRegistryText, joins the path to it and expands environment references.
 * splitPathExpression cuts an expression around its first star.
 */
#include "engine/files/path_expression.h"

#include <optional>

#include "engine/files/registry_path.h"
#include "platform/platform.h"

namespace zep {
namespace {

constexpr size_t kRegistryTextSize = 260;
constexpr size_t kExpandedPathSize = 260;  // characters, terminator included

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

    // A star at position 0 has no backslash before it. In "C:\a*b\c" the backslash before the star
    // is at 2, giving prefix "a" and base "C:\".
    const size_t before = star == 0 ? std::string::npos : expression.rfind('\\', star - 1);
    if (before != std::string::npos && star - before > 1) {
        parts.prefix = expression.substr(before + 1, star - before - 1);
        parts.base = expression.substr(0, before + 1);
    }
    const size_t after = expression.find('\\', star);
    // Continuing "C:\a*b\c": the next backslash is at 6, giving suffix "b" and remainder "\c". In
    // "C:\x*\y" the star is followed at once by a backslash, so there is no suffix.
    if (after != std::string::npos && after - star > 1) {
        parts.suffix = expression.substr(star + 1, after - star - 1);
        parts.remainder = expression.substr(after);
        // Without a backslash before the star, as in "ab*cd\x", the base becomes empty.
        parts.base = before == std::string::npos ? std::string() : expression.substr(0, before + 1);
    }
    return parts;
}

std::string readRegistryText(const std::string& reg) {
    const std::optional<RegistryValuePath> path = parseRegistryValuePath(reg);
    if (!path) return {};
    // The process's own view first; a value that only the other view holds is still found.
    RegValue value;
    bool read = false;
    // The first view that opens the key and reads the value ends the loop.
    for (RegView view : {RegView::Own, RegView::View64}) {
        Registry::Key key;
        read = zep::reg().open(path->root, path->subKey, view, regaccess::kQueryValue, key) == err::kSuccess &&
               zep::reg().queryValue(key.get(), path->valueName, kRegistryTextSize, value) == err::kSuccess;
        if (read) break;
    }
    if (!read) return {};
    // Data of any type is taken as text, up to its first NUL.
    const std::string data(value.data.begin(), value.data.end());
    // Data without a NUL is taken whole.
    return data.substr(0, data.find('\0'));
}

std::string resolveTaskPath(const char* reg, const char* path) {
    std::string resolved;
    if (reg) resolved = readRegistryText(reg);
    if (path) {
        // Exactly one backslash at the seam: "C:\x\" with "\y", or "C:\x" with "y", both give
        // "C:\x\y". With no registry text, the path stands alone.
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
    // A length of 260 is refused too, since the terminator needs one of the 260 places.
    if (!env().expand(resolved, expanded) || expanded.size() >= kExpandedPathSize) return {};
    return expanded;
}

}  // namespace zep
