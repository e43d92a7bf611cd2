// A k-d tree over the clusterable points, with the points stored in tree
// order so that every node is a contiguous range. Both the neighbour search
// and the spanning tree walk it.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "cluster/point_set.h"

struct KdNode {
    std::uint32_t begin = 0;  // range of tree positions [begin, end)
    std::uint32_t end = 0;
    std::int32_t left = -1;  // child nodes; -1 for a leaf
    std::int32_t right = -1;
};

struct KdTree {
    std::size_t dims = 0;
    std::vector<double> coords;         // tree order, row-major
    std::vector<std::uint32_t> point;   // tree position -> index in the PointSet
    std::vector<std::uint32_t> weight;  // tree position -> events it stands for; empty: one each
    std::vector<KdNode> nodes;          // nodes[0] is the root; a parent precedes its children
    std::vector<double> box_lo;         // bounding box of node k: [k * dims, (k + 1) * dims)
    std::vector<double> box_hi;

    std::size_t size() const { return point.size(); }
    bool is_leaf(std::size_t node) const { return nodes[node].left < 0; }
    const double* at(std::size_t pos) const { return &coords[pos * dims]; }
    std::uint32_t weight_at(std::size_t pos) const { return weight.empty() ? 1 : weight[pos]; }
    const double* lo(std::size_t node) const { return &box_lo[node * dims]; }
    const double* hi(std::size_t node) const { return &box_hi[node * dims]; }
};

// Splits at the median of the widest side of each box until a node holds at
// most `leaf_size` points. Equal coordinates are ordered by point index, so no
// leaf grows beyond `leaf_size` whatever the data, and each leaf keeps its
// points in index order: the tree is the same for every thread count and on
// every standard library.
KdTree build_kd_tree(const PointSet& points, std::size_t leaf_size);

// The gaps along one coordinate between the intervals [alo, ahi] and
// [blo, bhi] (a point is the interval [p, p]): the nearest gap (0 when they
// overlap) and the farthest one, from either end of one to the far end of the
// other. The gaps are differences of the same coordinates that a
// point-to-point distance subtracts, only taken at the box faces; rounding is
// monotone, so each bound below stays on its side of every computed squared
// distance between points inside the boxes.
// Without a branch: at most one of the two differences is positive (both
// are at most 0 where the intervals overlap), and adding 0 is exact.
inline double nearest_gap(double alo, double ahi, double blo, double bhi) {
    return std::max(alo - bhi, 0.0) + std::max(blo - ahi, 0.0);
}

inline double farthest_gap(double alo, double ahi, double blo, double bhi) {
    return std::max(bhi - alo, ahi - blo);
}

// The sum of gap(j) squared over the coordinates, in coordinate order like
// squared_distance().
template <typename Gap>
inline double sum_of_squared_gaps(std::size_t dims, Gap gap) {
    double sum = 0.0;
    for (std::size_t j = 0; j < dims; ++j) {
        double g = gap(j);
        sum += g * g;
    }
    return sum;
}

// Smallest and largest squared distance from point `p` to the box of `node`,
// never above (below) the squared distance to any point inside it.
inline double min_squared_distance(const KdTree& tree, std::size_t node, const double* p) {
    const double* lo = tree.lo(node);
    const double* hi = tree.hi(node);
    return sum_of_squared_gaps(
        tree.dims, [&](std::size_t j) { return nearest_gap(lo[j], hi[j], p[j], p[j]); });
}

inline double max_squared_distance(const KdTree& tree, std::size_t node, const double* p) {
    const double* lo = tree.lo(node);
    const double* hi = tree.hi(node);
    return sum_of_squared_gaps(
        tree.dims, [&](std::size_t j) { return farthest_gap(lo[j], hi[j], p[j], p[j]); });
}

// Smallest and largest squared distance between the boxes of two nodes.
inline double min_squared_distance(const KdTree& tree, std::size_t a, std::size_t b) {
    const double* alo = tree.lo(a);
    const double* ahi = tree.hi(a);
    const double* blo = tree.lo(b);
    const double* bhi = tree.hi(b);
    return sum_of_squared_gaps(
        tree.dims, [&](std::size_t j) { return nearest_gap(alo[j], ahi[j], blo[j], bhi[j]); });
}

inline double max_squared_distance(const KdTree& tree, std::size_t a, std::size_t b) {
    const double* alo = tree.lo(a);
    const double* ahi = tree.hi(a);
    const double* blo = tree.lo(b);
    const double* bhi = tree.hi(b);
    return sum_of_squared_gaps(
        tree.dims, [&](std::size_t j) { return farthest_gap(alo[j], ahi[j], blo[j], bhi[j]); });
}
