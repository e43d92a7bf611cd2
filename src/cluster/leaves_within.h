// Walking the leaves of a k-d tree that a lower bound does not rule out.
#pragma once

#include <cstddef>
#include <vector>

#include "cluster/kd_tree.h"

// Calls `visit` with every leaf whose lower bound (`node_bound` of the node,
// a squared distance) is at most `radius2`, in tree order (left subtree
// before right, whichever is nearer): the radius is fixed, so the order
// prunes nothing, and the callers rely on leaves coming in position order.
// `stack` is scratch.
template <typename NodeBound, typename Visit>
void walk_leaves_within(const KdTree& tree, double radius2, std::vector<std::size_t>& stack,
                        NodeBound node_bound, Visit visit) {
    stack.assign(1, 0);
    while (!stack.empty()) {
        std::size_t node = stack.back();
        stack.pop_back();
        if (node_bound(node) > radius2) continue;
        const KdNode& n = tree.nodes[node];
        if (n.left >= 0) {
            stack.push_back(static_cast<std::size_t>(n.right));
            stack.push_back(static_cast<std::size_t>(n.left));
        } else {
            visit(n);
        }
    }
}
