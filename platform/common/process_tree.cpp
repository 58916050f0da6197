/*
 * Collects the descendants of a root process breadth-first from a snapshot of running processes.
 * It returns their ids without the root's own.
 */
#include "platform/process_tree.h"

#include <cstddef>

namespace zep {

std::vector<uint32_t> processTree(const ProcessNode& root, const std::vector<ProcessNode>& running) {
    std::vector<ProcessNode> members{root};
    std::vector<bool> taken(running.size(), false);
    for (size_t next = 0; next < members.size(); ++next) {
        const ProcessNode parent = members[next];
        for (size_t i = 0; i < running.size(); ++i) {
            const ProcessNode& p = running[i];
            // A child must start no earlier than its parent, so a process whose parent id was
            // reused is not taken. The taken flags let each entry be added only once.
            if (taken[i] || p.id == root.id || p.parentId != parent.id || p.startTime < parent.startTime) continue;
            taken[i] = true;
            members.push_back(p);
        }
    }
    std::vector<uint32_t> ids;
    for (size_t i = 1; i < members.size(); ++i) ids.push_back(members[i].id);
    return ids;
}

}  // namespace zep
