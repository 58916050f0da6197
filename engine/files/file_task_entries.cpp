#include "engine/files/file_task_entries.h"

#include <tinyxml.h>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/files/enumeration.h"
#include "engine/files/path_expression.h"

namespace zep {
std::optional<TaskEntries> findTaskEntries(const char* reg, const char* path, bool recursive, bool includeDirectories,
                                           const std::atomic<bool>& stop, TiXmlElement& taskCopy) {
    TaskEntries found;
    found.expression = resolveTaskPath(reg, path);
    if (found.expression.empty()) {
        setErrorMessage(&taskCopy, MessageId::InvalidRegistryKeyOrVariable);
        return std::nullopt;
    }
    std::string error;
    found.entries = enumeratePath(found.expression, error, includeDirectories, stop, recursive, &found.unfollowed);
    if (!error.empty()) {
        taskCopy.SetAttribute("Error", error.c_str());
        return std::nullopt;
    }
    return found;
}

void appendUnfollowedLinks(TiXmlElement& result, const std::vector<UnfollowedLink>& unfollowed) {
    for (const UnfollowedLink& link : unfollowed) {
        auto* element = new TiXmlElement("LinkNotFollowed");
        element->SetAttribute("name", escapeControlChars(link.path.c_str()).c_str());
        element->SetAttribute("sameAs", escapeControlChars(link.sameAs.c_str()).c_str());
        result.LinkEndChild(element);
    }
}

TiXmlElement* newTaskResult(const char* name, const char* reg, const char* pathAttribute, const char* path,
                            const std::string& expression) {
    auto* result = new TiXmlElement(name);
    if (reg) result->SetAttribute("Reg", reg);
    if (path) result->SetAttribute(pathAttribute, path);
    result->SetAttribute("PathOnDisk", escapeControlChars(expression.c_str()).c_str());
    return result;
}

}  // namespace zep
