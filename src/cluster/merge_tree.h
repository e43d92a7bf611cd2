// The single-linkage hierarchy of a spanning tree, with all joins of one
// weight taken together: a node is a group of points that edges of its weight
// and lighter connect, and its children are the groups that lighter edges
// alone connect. Unlike the binary dendrogram, this tree is the same for every
// spanning tree of the graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/spanning_tree.h"

struct MergeTree {
    std::size_t points = 0;                  // nodes 0..points-1 are single points
    std::vector<double> weight;              // per node: the joining weight (0 for a point)
    std::vector<std::uint32_t> size;         // per node: points below it
    std::vector<std::uint32_t> first_child;  // per node: children are
    std::vector<std::uint32_t> children;     // children[first_child[k] .. first_child[k + 1])
    std::uint32_t root = 0;

    std::size_t node_count() const { return weight.size(); }
    const std::uint32_t* children_begin(std::size_t k) const { return &children[first_child[k]]; }
    const std::uint32_t* children_end(std::size_t k) const { return &children[first_child[k + 1]]; }
};

// `edges` must span points 0..points-1.
MergeTree build_merge_tree(std::size_t points, std::vector<WeightedEdge> edges);
