// Equal events as one weighted point. Flow data often holds many events with
// the very same values (a saturated detector, integer channels of few
// levels); the searches then run over the distinct points only, each
// standing for all its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/kd_tree.h"
#include "cluster/merge_tree.h"
#include "cluster/point_set.h"
#include "cluster/spanning_tree.h"

struct DistinctPoints {
    // The distinct points in the order of their first member, each weighing
    // the events of all its members; its rows are those of the first members.
    // Empty when no two points are equal: the points then stand for themselves.
    PointSet points;
    // The members of distinct point k, as indices into the points folded:
    // member[first[k] .. first[k + 1]), ascending, so the first member first.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> member;

    bool folded() const { return !member.empty(); }
};

// Groups the points whose coordinates are equal as doubles (-0.0 equals 0.0).
// The points must hold no NaN. When no two are equal this copies nothing and
// costs one pass of hashing. The result is the same on every thread count.
DistinctPoints fold_equal_points(const PointSet& points);

// The minimum spanning tree of the mutual-reachability graph of all `count`
// points folded, as edges between their indices, from `edges`, the spanning
// tree over the positions of `tree` (built on the distinct points, or on the
// points themselves when nothing was folded), and the core distance of each
// tree position. An edge between distinct points joins their first members;
// every further member of a distinct point joins its first member at that
// point's core distance, the lightest edge any of its events has.
std::vector<WeightedEdge> spanning_tree_of_all_points(const std::vector<WeightedEdge>& edges,
                                                      const KdTree& tree,
                                                      const std::vector<double>& core,
                                                      const DistinctPoints& distinct,
                                                      std::size_t count);

// The hierarchy of all the events, held over the points that stand for them:
// `tree` was built from the spanning tree over the points (its point k is
// point k), `core` holds each point's core distance and `weight` how many
// events it stands for. Each point becomes a leaf as large as its events, and
// where they join one another below the weight at which the point first
// joins another (always when they are m or more, at core distance 0), a node
// at its core distance with that leaf as its only child is added, numbered
// after all others. The tree then has the nodes and sizes of the tree over
// every event, each leaf standing for its events (condense never takes a
// leaf for a cluster), in a size that grows with the points only.
void hold_equal_points_in_leaves(MergeTree& tree, const std::vector<std::uint32_t>& weight,
                                 const std::vector<double>& core);
