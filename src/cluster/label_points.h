// Cluster labels from the selected clusters of the condensed tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/condensed_tree.h"
#include "cluster/merge_tree.h"
#include "cluster/point_set.h"

// The merge tree's points 0..n-1 are the points of `points`, in order.

// The lowest matrix row among the points below each merge-tree node.
std::vector<std::uint32_t> lowest_rows(const MergeTree& merge, const PointSet& points);

// One label per matrix row (`rows` of them): every point that a selected
// cluster held at its birth gets that cluster's number, the clusters numbered
// by their lowest row; other clusterable rows get -1, rows with a missing
// value -3. `selected` must be ordered by lowest row.
std::vector<int> label_points(std::size_t rows, const std::vector<std::uint32_t>& selected,
                              const CondensedTree& condensed, const MergeTree& merge,
                              const PointSet& points);

// The same when the merge tree's leaves are distinct points, leaf k standing
// for the points member[first[k] .. first[k + 1]) of `points`.
std::vector<int> label_points(std::size_t rows, const std::vector<std::uint32_t>& selected,
                              const CondensedTree& condensed, const MergeTree& merge,
                              const PointSet& points, const std::vector<std::uint32_t>& first,
                              const std::vector<std::uint32_t>& member);
