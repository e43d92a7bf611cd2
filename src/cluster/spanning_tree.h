// The minimum spanning tree of the mutual-reachability graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/kd_tree.h"

struct WeightedEdge {
    std::uint32_t a = 0;  // the points joined: tree positions as the search returns them,
                          // point indices once spread over equal events
    std::uint32_t b = 0;
    double weight = 0.0;  // max(core(a), core(b), distance(a, b))
};

// Boruvka's algorithm over the k-d tree, all pairs at once (dual-tree): node
// pairs whose points are already in one component, or whose lower bound is no
// better than the best edge yet found for every component inside, are
// skipped. The first round starts from the lightest edge a point can have: a
// neighbour within its core distance whose own core distance is not larger.
// Any exact spanning tree serves: the hierarchy built from it depends only on
// which points each weight level joins.
//
// Each round's search runs in parallel over fixed pieces of the tree, each
// starting from the same bounds and keeping its own finds; the finds are
// folded in tree order and the joins made lightest first, ties by the points.
// The edges, and their order, are the same for every thread count.
std::vector<WeightedEdge> mutual_reachability_spanning_tree(const KdTree& tree,
                                                            const std::vector<double>& core);
