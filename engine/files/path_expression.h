#pragma once
// Path expressions of the file tasks: the "reg" and "path" attributes joined and expanded into
// one expression, and the split of an expression at its first star.
#include <string>

namespace zep {

// "E:\Data\ab*cd\x\*.txt" -> base "E:\Data\", prefix "ab", suffix "cd", remainder "\x\*.txt".
// Without a star the base is the whole expression and the remainder "*".
struct PathExpressionParts {
    std::string base;       // where the search starts
    std::string prefix;     // between the last backslash before the first star and the star
    std::string suffix;     // between the first star and the next backslash, when one follows
    std::string remainder;  // what is searched below the base
};

PathExpressionParts splitPathExpression(const std::string& expression);

// The data of a registry value named "ROOT\key path\value name" (roots written out in full,
// such as HKEY_LOCAL_MACHINE), as text; empty when it cannot be read or exceeds 260 bytes.
std::string readRegistryText(const std::string& reg);

// The registry text (when reg is given and readable) and the path joined by one backslash,
// then environment references expanded. Empty when nothing usable results, when the
// expansion fails or when it does not fit into 260 characters.
std::string resolveTaskPath(const char* reg, const char* path);

}  // namespace zep
