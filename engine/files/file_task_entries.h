#pragma once
// What "ListFiles" and "CollectFiles" share: the task's expression resolved and expanded into
// its entries, and the result element that names them.
#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/owned_element.h"
#include "engine/files/enumeration.h"

namespace zep {

struct TaskEntries {
    std::string expression;            // the resolved expression
    std::vector<std::string> entries;  // what it denotes, sorted
    std::vector<UnfollowedLink> unfollowed;
    std::set<std::string> unlisted;  // entries written in the expression, not found by a listing
};

// The entries of a task's "reg" and "path"; nothing, with "Error" set on the task copy, when the
// expression resolves to nothing (text 109) or its base is unusable.
std::optional<TaskEntries> findTaskEntries(const char* reg, const char* path, bool recursive, bool includeDirectories,
                                           const std::atomic<bool>& stop, TiXmlElement& taskCopy);

// One "LinkNotFollowed" element per folder that the walk did not enter, appended to result: its
// "name" and the folder it leads back to, "sameAs".
void appendUnfollowedLinks(TiXmlElement& result, const std::vector<UnfollowedLink>& unfollowed);

// A new result element with "Reg" (when given), the path under pathAttribute (when given) and
// "PathOnDisk", in this order.
OwnedElement newTaskResult(const char* name, const char* reg, const char* pathAttribute, const char* path,
                           const std::string& expression);

}  // namespace zep
