// The k-d tree built side by side must be the tree that one depth-first pass
// builds: the same nodes with the same numbers, ranges and boxes, the same
// points in the same positions, for every thread count.
#include "cluster/kd_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "parallel/thread_limit.h"

namespace {

// The plain build: a stack of nodes, each box fitted over its points, split
// at the median of its widest side (equal coordinates by index), both
// children numbered as it splits, each leaf's points in index order.
KdTree one_pass_tree(const PointSet& points, std::size_t leaf_size) {
    KdTree tree;
    const std::size_t d = points.dims;
    const std::size_t n = points.size();
    tree.dims = d;
    std::vector<std::uint32_t> index(n);
    for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<std::uint32_t>(i);
    std::vector<std::size_t> stack{0};
    tree.nodes.push_back({0, static_cast<std::uint32_t>(n), -1, -1});
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        tree.box_lo.resize(tree.nodes.size() * d);
        tree.box_hi.resize(tree.nodes.size() * d);
        const KdNode current = tree.nodes[node];
        for (std::size_t j = 0; j < d; ++j) {
            tree.box_lo[node * d + j] = std::numeric_limits<double>::infinity();
            tree.box_hi[node * d + j] = -std::numeric_limits<double>::infinity();
        }
        for (std::uint32_t pos = current.begin; pos < current.end; ++pos) {
            for (std::size_t j = 0; j < d; ++j) {
                const double x = points.coords[std::size_t{index[pos]} * d + j];
                tree.box_lo[node * d + j] = std::min(tree.box_lo[node * d + j], x);
                tree.box_hi[node * d + j] = std::max(tree.box_hi[node * d + j], x);
            }
        }
        if (current.end - current.begin <= leaf_size) {
            std::sort(index.begin() + current.begin, index.begin() + current.end);
            continue;
        }
        std::size_t widest = 0;
        double width = -1.0;
        for (std::size_t j = 0; j < d; ++j) {
            const double w = tree.box_hi[node * d + j] - tree.box_lo[node * d + j];
            if (w > width) {
                width = w;
                widest = j;
            }
        }
        const std::uint32_t mid = current.begin + (current.end - current.begin) / 2;
        std::nth_element(index.begin() + current.begin, index.begin() + mid,
                         index.begin() + current.end, [&](std::uint32_t a, std::uint32_t b) {
                             const double ca = points.coords[std::size_t{a} * d + widest];
                             const double cb = points.coords[std::size_t{b} * d + widest];
                             return ca < cb || (ca == cb && a < b);
                         });
        const auto left = static_cast<std::int32_t>(tree.nodes.size());
        tree.nodes.push_back({current.begin, mid, -1, -1});
        tree.nodes.push_back({mid, current.end, -1, -1});
        tree.nodes[node].left = left;
        tree.nodes[node].right = left + 1;
        stack.push_back(static_cast<std::size_t>(left + 1));
        stack.push_back(static_cast<std::size_t>(left));
    }
    tree.box_lo.resize(tree.nodes.size() * d);
    tree.box_hi.resize(tree.nodes.size() * d);
    tree.point = index;
    return tree;
}

struct TreeCase {
    const char* name;
    std::size_t n;
    std::size_t dims;
    std::size_t leaf_size;
    int levels;  // 0: continuous values; else integers 0..levels-1 (many equal points)
    bool weighted;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

PointSet points_for(const TreeCase& c) {
    std::mt19937_64 rng(c.n * 31 + c.dims);
    PointSet points;
    points.dims = c.dims;
    for (std::size_t i = 0; i < c.n; ++i) {
        for (std::size_t j = 0; j < c.dims; ++j) {
            const double u = static_cast<double>(rng() >> 11) * 0x1p-53;
            points.coords.push_back(
                c.levels > 0 ? static_cast<double>(rng() % static_cast<unsigned>(c.levels))
                             : u * 100.0 - 50.0);
        }
        points.rows.push_back(static_cast<std::uint32_t>(i));
        if (c.weighted) points.weight.push_back(static_cast<std::uint32_t>(1 + rng() % 5));
    }
    return points;
}

class KdTreeBuildTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(KdTreeBuildTest, SameTreeAsOnePassOnEveryThreadCount) {
    const TreeCase& c = GetParam();
    const PointSet points = points_for(c);
    const KdTree expected = one_pass_tree(points, c.leaf_size);
    const std::size_t thread_counts[] = {1, 2, 3, 8};
    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        const KdTree tree =
            with_thread_limit(threads, [&] { return build_kd_tree(points, c.leaf_size); });
        ASSERT_EQ(tree.nodes.size(), expected.nodes.size());
        for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
            ASSERT_EQ(tree.nodes[k].begin, expected.nodes[k].begin) << "node " << k;
            ASSERT_EQ(tree.nodes[k].end, expected.nodes[k].end) << "node " << k;
            ASSERT_EQ(tree.nodes[k].left, expected.nodes[k].left) << "node " << k;
            ASSERT_EQ(tree.nodes[k].right, expected.nodes[k].right) << "node " << k;
        }
        EXPECT_EQ(tree.box_lo, expected.box_lo);
        EXPECT_EQ(tree.box_hi, expected.box_hi);
        ASSERT_EQ(tree.point, expected.point);
        for (std::size_t pos = 0; pos < tree.size(); ++pos) {
            for (std::size_t j = 0; j < c.dims; ++j)
                ASSERT_EQ(tree.at(pos)[j],
                          points.coords[std::size_t{tree.point[pos]} * c.dims + j]);
            ASSERT_EQ(tree.weight_at(pos), c.weighted ? points.weight[tree.point[pos]] : 1u);
        }
    }
}

// Sizes around the leaf size, odd splits, and trees large enough that their
// top subtrees and boxes are built side by side.
INSTANTIATE_TEST_SUITE_P(Shapes, KdTreeBuildTest,
                         ::testing::Values(TreeCase{"empty", 0, 3, 32, 0, false},
                                           TreeCase{"one point", 1, 2, 32, 0, false},
                                           TreeCase{"a leaf", 32, 3, 32, 0, false},
                                           TreeCase{"leaf and one", 33, 3, 32, 0, false},
                                           TreeCase{"leaf size one", 1000, 2, 1, 0, false},
                                           TreeCase{"odd splits", 12345, 4, 7, 0, true},
                                           TreeCase{"large", 200003, 3, 32, 0, false},
                                           TreeCase{"large, few levels", 150000, 3, 32, 4, true}),
                         [](const ::testing::TestParamInfo<TreeCase>& param) {
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
