// The condensed cluster tree: the hierarchy walked from the top, keeping as
// clusters only the groups of at least the minimum cluster size, with each
// cluster's stability.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/merge_tree.h"

struct CondensedTree {
    // Cluster 0 is the root (all points, born at density level 0); a parent
    // always precedes its children.
    std::vector<std::int32_t> parent;  // -1 for the root
    std::vector<double> birth;         // density level lambda = 1 / weight at which it appeared
    std::vector<double> stability;
    std::vector<std::uint32_t> group;  // merge-tree node holding its points at birth
};

// When a cluster's group falls apart at a weight, the parts of at least
// `min_cluster_size` points become child clusters if there are two or more of
// them; a single such part carries the cluster on; every smaller part leaves
// the cluster there. Stability adds, level by level from the top, the number
// of points leaving (or going into children) times (lambda - birth).
CondensedTree condense(const MergeTree& tree, std::size_t min_cluster_size);

// lambda - birth, with no NaN when both are infinite.
inline double level_gap(double lambda, double birth) {
    return lambda == birth ? 0.0 : lambda - birth;
}

// Density level of a joining weight: 1 / weight, infinite for weight 0.
inline double density_level(double weight) { return 1.0 / weight; }
