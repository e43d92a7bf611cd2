// Guessing a core distance from nearby known ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/kd_tree.h"

// The value at q of the least-squares plane through the core distances
// core[known[i]] of the `count` points known[i] (core distances change
// smoothly with the density), or `fallback` when the plane is not well
// determined (too few points for the coordinates, more than seven
// coordinates, a singular fit) or its value is not a positive number.
double planar_guess(const KdTree& tree, const double* q, const std::uint32_t* known,
                    std::size_t count, const std::vector<double>& core, double fallback);
