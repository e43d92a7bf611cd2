// A k-d tree over the clusterable points, with the points stored in tree
// order so that every node is a contiguous range. Both the neighbour search
// and the spanning tree walk it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/point_set.h"

struct KdNode {
    std::uint32_t begin = 0;  // range of tree positions [begin, end)
    std::uint32_t end = 0;
    std::int32_t left = -1;   // child nodes; -1 for a leaf
    std::int32_t right = -1;
};

struct KdTree {
    std::size_t dims = 0;
    std::vector<double> coords;        // tree order, row-major
    std::vector<std::uint32_t> point;  // tree position -> index in the PointSet
    std::vector<KdNode> nodes;         // nodes[0] is the root; a parent precedes its children
    std::vector<double> box_lo;        // bounding box of node k: [k * dims, (k + 1) * dims)
    std::vector<double> box_hi;

    std::size_t size() const { return point.size(); }
    bool is_leaf(std::size_t node) const { return nodes[node].left < 0; }
    const double* at(std::size_t pos) const { return &coords[pos * dims]; }
    const double* lo(std::size_t node) const { return &box_lo[node * dims]; }
    const double* hi(std::size_t node) const { return &box_hi[node * dims]; }
};

// Splits at the median of the widest side of each box until a node holds at
// most `leaf_size` points. Identical points are split by position, so no
// leaf grows beyond `leaf_size` whatever the data.
KdTree build_kd_tree(const PointSet& points, std::size_t leaf_size);

// Smallest and largest squared distance from point `p` to the box of `node`,
// never above (below) the squared distance to any point inside it.
double min_squared_distance(const KdTree& tree, std::size_t node, const double* p);
double max_squared_distance(const KdTree& tree, std::size_t node, const double* p);

// Smallest squared distance between the boxes of two nodes.
double min_squared_distance(const KdTree& tree, std::size_t a, std::size_t b);
