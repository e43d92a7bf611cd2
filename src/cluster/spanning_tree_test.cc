// The fast neighbour search and spanning tree against all-pairs computations
// on seeded random inputs: core distances must agree to the last bit, and the
// spanning tree must be a minimum one (every minimum spanning tree has the
// same multiset of weights). The spanning tree on many threads against the
// one on a single thread: the very same edges.
#include "cluster/spanning_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "cluster/core_distances.h"
#include "cluster/distance.h"
#include "cluster/kd_tree.h"
#include "parallel/thread_limit.h"

namespace {

struct Shape {
    std::size_t n;
    std::size_t dims;
    std::size_t m;
    int kind;  // 0 gaussian blobs, 1 integer grid values (ties), 2 heavy duplicates
    std::size_t leaf;
};

// Draws written out over the engine's raw output, whose sequence the standard
// fixes, and in plain arithmetic: a seed gives the same points with every
// standard library and maths library.
double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

// Near-normal, mean 0 and variance 1: the sum of twelve uniform draws, less 6.
double normal(std::mt19937_64& rng) {
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) sum += uniform01(rng);
    return sum - 6.0;
}

int small(std::mt19937_64& rng) { return static_cast<int>(rng() % 7); }  // 0 to 6

PointSet random_points(const Shape& s, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    PointSet p;
    p.dims = s.dims;
    for (std::size_t i = 0; i < s.n; ++i) {
        double centre = static_cast<double>(i % 3) * 4.0;
        for (std::size_t j = 0; j < s.dims; ++j) {
            double v = s.kind == 0   ? centre + normal(rng)
                       : s.kind == 1 ? static_cast<double>(small(rng))
                                     : static_cast<double>(small(rng) / 3);
            p.coords.push_back(v);
        }
        p.rows.push_back(static_cast<std::uint32_t>(i));
    }
    return p;
}

std::vector<double> brute_core(const KdTree& t, std::size_t m) {
    std::vector<double> core(t.size());
    std::vector<double> d2(t.size());
    for (std::size_t a = 0; a < t.size(); ++a) {
        for (std::size_t b = 0; b < t.size(); ++b)
            d2[b] = squared_distance(t.at(a), t.at(b), t.dims);
        std::nth_element(d2.begin(), d2.begin() + static_cast<long>(m - 1), d2.end());
        core[a] = std::sqrt(d2[m - 1]);
    }
    return core;
}

std::vector<double> prim_weights(const KdTree& t, const std::vector<double>& core) {
    const std::size_t n = t.size();
    std::vector<double> key(n, std::numeric_limits<double>::infinity());
    std::vector<char> in(n, 0);
    std::vector<double> weights;
    key[0] = 0.0;
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t u = n;
        for (std::size_t v = 0; v < n; ++v)
            if (!in[v] && (u == n || key[v] < key[u])) u = v;
        in[u] = 1;
        if (step > 0) weights.push_back(key[u]);
        for (std::size_t v = 0; v < n; ++v) {
            if (in[v]) continue;
            double w =
                std::max({core[u], core[v], std::sqrt(squared_distance(t.at(u), t.at(v), t.dims))});
            key[v] = std::min(key[v], w);
        }
    }
    std::sort(weights.begin(), weights.end());
    return weights;
}

std::string describe(const Shape& s, std::uint64_t seed) {
    return "n=" + std::to_string(s.n) + " d=" + std::to_string(s.dims) +
           " m=" + std::to_string(s.m) + " kind=" + std::to_string(s.kind) +
           " leaf=" + std::to_string(s.leaf) + " seed=" + std::to_string(seed);
}

void expect_minimum_spanning_tree(const Shape& s, std::uint64_t seed) {
    SCOPED_TRACE(describe(s, seed));
    PointSet points = random_points(s, seed);
    KdTree tree = build_kd_tree(points, s.leaf);
    std::vector<double> core = core_distances(tree, s.m);
    std::vector<double> expected_core = brute_core(tree, s.m);
    ASSERT_EQ(core, expected_core);

    std::vector<WeightedEdge> edges = mutual_reachability_spanning_tree(tree, core);
    ASSERT_EQ(edges.size(), s.n - 1);
    std::vector<double> weights;
    for (const auto& e : edges) {
        double w = std::max({core[e.a], core[e.b],
                             std::sqrt(squared_distance(tree.at(e.a), tree.at(e.b), tree.dims))});
        ASSERT_EQ(w, e.weight);
        weights.push_back(e.weight);
    }
    std::sort(weights.begin(), weights.end());
    ASSERT_EQ(weights, prim_weights(tree, core));
}

TEST(SpanningTreeTest, MatchesAllPairsOnRandomInputs) {
    const Shape shapes[] = {
        {2, 2, 2, 0, 32},
        {3, 3, 2, 1, 32},
        {40, 2, 5, 0, 4},
        {200, 3, 24, 0, 8},
        {300, 2, 10, 1, 8},
        {300, 4, 34, 2, 16},
        {500, 3, 38, 0, 32},
        {700, 2, 37, 1, 32},
        {900, 3, 2, 0, 8},
        {1200, 2, 48, 2, 32},
        {1500, 3, 67, 0, 32},
        // One coordinate, and more than the vector paths handle (5, and 8 where
        // the planar guess gives way to the nearest one).
        {400, 1, 20, 0, 16},
        {400, 1, 9, 1, 8},
        {600, 5, 54, 0, 32},
        {500, 8, 63, 1, 16},
    };
    std::uint64_t seed = 1;
    for (const Shape& s : shapes) {
        for (int rep = 0; rep < 3; ++rep, ++seed) expect_minimum_spanning_tree(s, seed);
    }
}

// Inputs large enough that the search runs in several pieces, whose edges
// reach across the pieces' borders.
TEST(SpanningTreeTest, MatchesAllPairsAcrossSearchPieces) {
    const Shape shapes[] = {
        {5000, 3, 20, 0, 16},
        {6000, 2, 30, 1, 8},
        {5000, 3, 40, 2, 32},
        {4500, 1, 12, 0, 8},
    };
    std::uint64_t seed = 101;
    for (const Shape& s : shapes) expect_minimum_spanning_tree(s, seed++);
}

// The same edges, in the same order, whatever the number of threads: blobs,
// integer lattices (many equal weights) and heavy duplicates, large enough
// for many pieces.
TEST(SpanningTreeTest, SameEdgesOnEveryThreadCount) {
    const Shape shapes[] = {
        {20000, 3, 20, 0, 32}, {30000, 2, 15, 1, 8},  {20000, 3, 40, 2, 16},
        {15000, 1, 9, 1, 16},  {12000, 5, 30, 0, 32}, {40000, 3, 2, 0, 8},
    };
    std::uint64_t seed = 201;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(describe(s, seed));
        PointSet points = random_points(s, seed++);
        KdTree tree = build_kd_tree(points, s.leaf);
        std::vector<double> core = core_distances(tree, s.m);
        std::vector<WeightedEdge> one =
            with_thread_limit(1, [&] { return mutual_reachability_spanning_tree(tree, core); });
        ASSERT_EQ(one.size(), s.n - 1);
        for (std::size_t threads : {std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            std::vector<WeightedEdge> many = with_thread_limit(
                threads, [&] { return mutual_reachability_spanning_tree(tree, core); });
            ASSERT_EQ(many.size(), one.size());
            for (std::size_t e = 0; e < one.size(); ++e) {
                ASSERT_EQ(many[e].a, one[e].a) << "edge " << e;
                ASSERT_EQ(many[e].b, one[e].b) << "edge " << e;
                ASSERT_EQ(many[e].weight, one[e].weight) << "edge " << e;
            }
        }
    }
}

}  // namespace
