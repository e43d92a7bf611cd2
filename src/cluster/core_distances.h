// Core distances: for every point, the distance to its m-th nearest point,
// the point itself counting as the first. A weighted point counts as its
// weight of equal points: the core distance is the smallest r at which the
// weights of the points within r, its own included, add up to m (0 for a
// point of weight m or more).
#pragma once

#include <cstddef>
#include <vector>

#include "cluster/kd_tree.h"

// One core distance per tree position. Queries are answered a group at a
// time (the largest subtrees of at most 128 points): the group shares one
// candidate set gathered around it and sorted into sectors (the orthants
// around its centre) and rings by distance to the centre. Each query guesses
// its core distance from the plane through the recently answered ones (a
// core distance also moves by at most the distance moved, which bounds it),
// counts the rings that its own offset from the centre, in the direction of
// each sector, puts wholly inside a thin window around the guess, measures
// only the rings that the window may cut, and selects the m-th smallest
// squared distance inside the window. Every answer
// is exact: windows and gathering radius only decide how much work it takes.
// Infinite everywhere when all the points together weigh less than m.
std::vector<double> core_distances(const KdTree& tree, std::size_t m);
