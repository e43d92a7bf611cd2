// Excess-of-mass cluster selection over the condensed tree.
#pragma once

#include <cstdint>
#include <vector>

#include "cluster/condensed_tree.h"

// The selected clusters. Bottom-up, a cluster is selected unless its
// children's stabilities add up to more than its own (on equal values the
// parent wins), in which case it passes that sum up; selecting a cluster
// unselects everything below it. The root is never selected. Children are
// summed in the order of their lowest row, `lowest_row[c]` for cluster c.
std::vector<std::uint32_t> select_clusters(const CondensedTree& tree,
                                           const std::vector<std::uint32_t>& lowest_row);
