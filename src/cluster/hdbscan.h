// HDBSCAN over the rows of a conditioned matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "conditioned_matrix.h"

// Told the name of each step of the clustering right after it has finished,
// so that a caller can time the steps of the run itself.
using StepObserver = std::function<void(std::string_view step)>;

// One label per row of `matrix`: 0..k-1 for the selected clusters, numbered in
// the order of the lowest row that each holds; -1 for a clusterable row in no
// cluster; -3 for a row with a missing value. The minimum cluster size is also
// the neighbour count of the core distance. Throws RunFailure when
// `min_cluster_size` is below 2 or above the number of clusterable rows.
// `observer`, when given, is called after each step.
std::vector<int> hdbscan_labels(const ConditionedMatrix& matrix, std::size_t min_cluster_size,
                                const StepObserver& observer = {});

// The same, taking the matrix over: its values become the points' own, so
// that they are not held twice while the clustering runs. The same labels.
std::vector<int> hdbscan_labels(ConditionedMatrix&& matrix, std::size_t min_cluster_size,
                                const StepObserver& observer = {});

// The labels of rows that stand for `weight[r]` events each (the distinct
// rows of equal events): the same labels, row for row, as the matrix holding
// each row once per event would give its events. The minimum cluster size
// counts events.
std::vector<int> hdbscan_labels(ConditionedMatrix&& matrix,
                                const std::vector<std::uint32_t>& weight,
                                std::size_t min_cluster_size, const StepObserver& observer = {});
