/*
 * Checks that processTree gathers a root's descendants from a list of running processes, linking a
 * process to a parent only when it started after that parent, so a reused id or a self-parent is
 * not followed.
 */
#include "platform/process_tree.h"

#include <gtest/gtest.h>

using namespace zep;

TEST(ProcessTree, FollowsParentIdsOnlyToProcessesStartedLater) {
    // The root is id 10 with parent 1, started at 100; {40, 10, 90} started before it, so it is
    // left out.
    const ProcessNode root{10, 1, 100};
    struct Case {
        const char* what;
        std::vector<ProcessNode> running;
        std::vector<uint32_t> tree;
    } cases[] = {
        {"children and grandchildren, parents first whatever the list order",
         {{30, 20, 103}, {20, 10, 101}, {21, 10, 102}, {99, 1, 50}},
         {20, 21, 30}},
        {"an id reused: the older process is not a child",
         {{40, 10, 90}, {41, 40, 95}, {20, 10, 101}},
         {20}},
        {"a grandchild older than its parent's id owner is not in the tree", {{20, 10, 101}, {30, 20, 100}}, {20}},
        {"the root listed itself, and a process naming itself its parent",
         {{10, 1, 100}, {20, 10, 101}, {30, 30, 105}},
         {20}},
        {"nothing started", {{2, 1, 1}}, {}},
    };
    // The comparison is ordered: the expected ids list parents before their children.
    for (const Case& c : cases) EXPECT_EQ(processTree(root, c.running), c.tree) << c.what;
}
