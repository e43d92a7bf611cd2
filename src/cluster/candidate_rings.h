// The candidates that a group of queries shares, sorted into rings by their
// distance to the group's centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/candidate_distances.h"
#include "cluster/kd_tree.h"

// Candidates are grouped into this many rings.
constexpr std::size_t ring_count = 256;

// A group's candidates sorted into rings around its centre: ring r holds
// candidates [first[r], first[r + 1]) whose distances to the centre lie in
// [inner[r], outer[r]] (an empty ring has inner infinite, outer -infinite)
// and which stand for weight_before[r + 1] - weight_before[r] events.
struct Rings {
    Candidates points;
    std::vector<std::size_t> first = std::vector<std::size_t>(ring_count + 1);
    std::vector<std::int64_t> weight_before = std::vector<std::int64_t>(ring_count + 1);
    std::vector<double> inner = std::vector<double>(ring_count);
    std::vector<double> outer = std::vector<double>(ring_count);
};

// Scratch of gather_rings(), kept between calls to save allocations.
struct RingScratch {
    std::vector<std::uint32_t> found;  // tree positions
    std::vector<double> ring_distance;
    std::vector<std::uint16_t> ring_of;
    std::vector<std::size_t> next;
    std::vector<std::size_t> stack;
};

// Every point (with its weight, when the tree's points are weighted) whose
// squared distance to the box [box_lo, box_hi] (a node's, or a single point
// as the box [p, p]) is at most `radius2`, into `out`, sorted into rings
// around `centre` (equal-width rings out to the farthest candidate; within a
// ring in tree order).
void gather_rings(const KdTree& tree, const double* box_lo, const double* box_hi, double radius2,
                  const double* centre, RingScratch& scratch, Rings& out);
