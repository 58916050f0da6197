#pragma once
// Which processes belong to the tree of one process, from a list of running processes.
#include <cstdint>
#include <vector>

namespace zep {

struct ProcessNode {
    uint32_t id = 0;
    uint32_t parentId = 0;
    uint64_t startTime = 0;  // FILETIME of its creation
};

// The ids of the processes that the root started, directly or through others, parents before
// their children. Process ids are reused once a process has ended, so a process names a tree
// member as its parent only when it started after that member: an older one whose parent id
// happens to match belongs to another tree.
std::vector<uint32_t> processTree(const ProcessNode& root, const std::vector<ProcessNode>& running);

}  // namespace zep
