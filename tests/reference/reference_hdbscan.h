// Brute-force HDBSCAN for the tests: every step written out plainly, quadratic
// in the number of events, so that the fast clustering can be checked against
// it label for label.
#pragma once

#include <cstddef>
#include <vector>

#include "conditioned_matrix.h"

// Same contract as hdbscan_labels: one label per row of `matrix`, 0..k-1 for
// the selected clusters numbered in the order of the lowest row each held at
// birth, -1 for a clusterable row in no cluster, -3 for a row with a NaN.
// `m` is both the minimum cluster size and the neighbour count of the core
// distance. Throws RunFailure when m is below 2 or above the number of
// clusterable rows.
//
// Equal spanning-tree weights are split all at once: at each level of a
// cluster every edge of the largest weight goes together, so the result does
// not depend on which minimum spanning tree was found.
std::vector<int> reference_hdbscan_labels(const ConditionedMatrix& matrix, std::size_t m);

// Two labellings describe the same clustering: same noise and missing rows,
// and the clusters map one to one.
bool same_partition(const std::vector<int>& a, const std::vector<int>& b);
