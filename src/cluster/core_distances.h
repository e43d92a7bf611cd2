// Core distances: for every point, the distance to its m-th nearest point,
// the point itself counting as the first.
#pragma once

#include <cstddef>
#include <vector>

#include "cluster/kd_tree.h"

// One core distance per tree position. Queries are answered a leaf at a
// time: the points of a leaf share one candidate set gathered around the leaf,
// and each query selects its m-th smallest squared distance from it, using
// the core distances already known nearby (a core distance moves by at most
// the distance moved) to narrow the selection to a thin shell.
std::vector<double> core_distances(const KdTree& tree, std::size_t m);
