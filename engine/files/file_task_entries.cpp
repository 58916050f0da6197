/*
 * Turns a task's "reg" and "path" attributes into the entries they denote, and starts the result
 * element that names them. findTaskEntries resolves the expression, enumerates it, and on any
 * failure writes the reason onto the task copy and returns nothing. unsetVariable and
 * whyNothingWasFound only sharpen an enumeration error. The caller later fills the result with
 * newTaskResult and appendUnfollowedLinks.
 */
#include "engine/files/file_task_entries.h"

#include <tinyxml.h>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/files/enumeration.h"
#include "engine/files/path_expression.h"
#include "platform/platform.h"

namespace zep {
namespace {

// The first %NAME% of the expression that names no variable of the environment, or nothing.
std::optional<std::string> unsetVariable(const std::string& expression) {
    // Each % closes one name and opens the next: in "%A%\%B%" the names tried are A, then "\"
    // (skipped for its backslash), then B. An empty name from "%%" is skipped too, and an unpaired
    // last % ends the scan.
    for (size_t open = expression.find('%'); open != std::string::npos;) {
        const size_t close = expression.find('%', open + 1);
        if (close == std::string::npos) break;
        const std::string name = expression.substr(open + 1, close - open - 1);
        std::string value;
        if (!name.empty() && name.find('\\') == std::string::npos && !env().get(name, value)) return name;
        open = close;
    }
    return std::nullopt;
}

// The enumeration's error, made to name its cause when that is a registry value that was not
// found (the path then lacks its folder) or a variable that is not set.
std::string whyNothingWasFound(const char* reg, const std::string& expression, const std::string& error) {
    // A registry value that reads empty explains everything, so its message replaces the
    // enumeration's error rather than extending it.
    if (reg && readRegistryText(reg).empty()) return "Registry value not found: " + std::string(reg);
    if (const auto name = unsetVariable(expression))
        return error + " The environment variable " + *name + " is not set.";
    return error;
}

}  // namespace

std::optional<TaskEntries> findTaskEntries(const char* reg, const char* path, bool recursive, bool includeDirectories,
                                           const std::atomic<bool>& stop, TiXmlElement& taskCopy) {
    // Neither attribute: there is nothing to resolve.
    if (!reg && !path) {
        setErrorMessage(&taskCopy, MessageId::PathAttributeMissing);
        return std::nullopt;
    }
    TaskEntries found;
    found.expression = resolveTaskPath(reg, path);
    // resolveTaskPath gives empty text when the registry text is unreadable and no path is given,
    // when the expansion fails, or when the result is too long.
    if (found.expression.empty()) {
        setErrorMessage(&taskCopy, MessageId::InvalidRegistryKeyOrVariable);
        return std::nullopt;
    }
    std::string error;
    found.entries = enumeratePath(found.expression, error, includeDirectories, stop, recursive, &found.unfollowed,
                                  &found.unlisted);
    // Any error text counts as failure, even when some entries were found; the caller then gets no
    // entries at all.
    if (!error.empty()) {
        taskCopy.SetAttribute("Error", whyNothingWasFound(reg, found.expression, error).c_str());
        return std::nullopt;
    }
    return found;
}

void appendUnfollowedLinks(TiXmlElement& result, const std::vector<UnfollowedLink>& unfollowed) {
    for (const UnfollowedLink& link : unfollowed) {
        // LinkEndChild hands the new element to result, which then owns it.
        auto* element = new TiXmlElement("LinkNotFollowed");
        element->SetAttribute("name", escapeControlChars(link.path.c_str()).c_str());
        element->SetAttribute("sameAs", escapeControlChars(link.sameAs.c_str()).c_str());
        result.LinkEndChild(element);
    }
}

OwnedElement newTaskResult(const char* name, const char* reg, const char* pathAttribute, const char* path,
                           const std::string& expression) {
    auto result = std::make_unique<TiXmlElement>(name);
    if (reg) result->SetAttribute("Reg", reg);
    if (path) result->SetAttribute(pathAttribute, path);
    result->SetAttribute("PathOnDisk", escapeControlChars(expression.c_str()).c_str());
    return result;
}

}  // namespace zep
