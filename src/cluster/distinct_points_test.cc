#include "cluster/distinct_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "cluster/condensed_tree.h"
#include "cluster/core_distances.h"
#include "cluster/label_points.h"
#include "cluster/select_clusters.h"
#include "parallel/thread_limit.h"

namespace {

PointSet point_set(std::size_t dims, std::vector<double> coords) {
    PointSet p;
    p.dims = dims;
    p.coords = std::move(coords);
    for (std::uint32_t i = 0; i < p.coords.size() / dims; ++i) p.rows.push_back(3 * i + 1);
    return p;
}

// The groups of equal points the plain way: a map from each point's
// coordinates (zeros made positive) to its members, ordered by first member.
std::vector<std::vector<std::uint32_t>> plain_groups(const PointSet& p) {
    std::map<std::vector<double>, std::vector<std::uint32_t>> by_value;
    for (std::uint32_t i = 0; i < p.size(); ++i) {
        const double* at = p.coords.data() + i * p.dims;
        std::vector<double> key(at, at + p.dims);
        for (double& x : key) x = x == 0.0 ? 0.0 : x;
        by_value[key].push_back(i);
    }
    std::vector<std::vector<std::uint32_t>> groups;
    for (auto& [key, members] : by_value) groups.push_back(members);
    std::sort(groups.begin(), groups.end());
    return groups;
}

// Checks `d` against the plain grouping of `p`, field by field.
void expect_folding(const PointSet& p, const DistinctPoints& d) {
    const auto groups = plain_groups(p);
    if (groups.size() == p.size()) {
        EXPECT_FALSE(d.folded());
        EXPECT_EQ(d.points.size(), 0u);
        return;
    }
    ASSERT_TRUE(d.folded());
    ASSERT_EQ(d.points.size(), groups.size());
    ASSERT_EQ(d.first.size(), groups.size() + 1);
    EXPECT_EQ(d.points.dims, p.dims);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::vector<std::uint32_t> members(d.member.begin() + d.first[k],
                                                 d.member.begin() + d.first[k + 1]);
        ASSERT_EQ(members, groups[k]) << "distinct point " << k;
        const std::uint32_t f = members.front();
        EXPECT_EQ(d.points.rows[k], p.rows[f]);
        std::uint32_t events = 0;
        for (std::uint32_t m : members) events += p.weight.empty() ? 1 : p.weight[m];
        EXPECT_EQ(d.points.weight[k], events);
        for (std::size_t j = 0; j < p.dims; ++j) {
            EXPECT_EQ(d.points.coords[k * p.dims + j], p.coords[f * p.dims + j]);
        }
    }
}

TEST(DistinctPointsTest, GroupsEqualPointsInOrderOfFirstOccurrence) {
    struct Case {
        const char* name;
        std::size_t dims;
        std::vector<double> coords;
    };
    const double next_to_one = std::nextafter(1.0, 2.0);
    const std::vector<Case> cases = {
        {"no points", 2, {}},
        {"one point", 2, {1, 2}},
        {"all distinct", 2, {1, 2, 2, 1, 1, 3, 3, 1}},
        {"neighbouring doubles stay apart", 1, {1.0, next_to_one, 1.0}},
        {"one coordinate differs", 3, {1, 2, 3, 1, 2, 4, 1, 2, 3}},
        {"negative zero equals zero", 2, {0.0, -0.0, -0.0, 0.0, 0.0, 0.0, -0.0, 1.0}},
        {"interleaved groups", 2, {5, 5, 7, 7, 5, 5, 9, 9, 7, 7, 5, 5}},
        {"all identical", 3, std::vector<double>(3 * 50, 0.25)},
        {"one dimension, two values", 1, {1, 0, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointSet p = point_set(c.dims, c.coords);
        expect_folding(p, fold_equal_points(p));
    }
}

TEST(DistinctPointsTest, WeightsOfFoldedPointsAdd) {
    PointSet p = point_set(1, {4, 2, 4, 4});
    p.weight = {3, 1, 5, 2};
    const DistinctPoints d = fold_equal_points(p);
    ASSERT_TRUE(d.folded());
    EXPECT_EQ(d.points.weight, (std::vector<std::uint32_t>{10, 1}));
    expect_folding(p, d);
}

// Large enough for many hash buckets on many threads: points drawn from a
// pool of a few values, with some unique points among them; the folding must
// match the plain grouping and be the same on one thread and on all.
TEST(DistinctPointsTest, LargeInputsFoldAsThePlainGroupingOnEveryThreadCount) {
    struct Case {
        std::size_t n;
        std::size_t dims;
        std::size_t pool;  // distinct values drawn from
        double unique;     // share of points drawn fresh
    };
    for (const Case c :
         {Case{30000, 3, 5, 0.0}, Case{30000, 2, 2000, 0.3}, Case{70000, 4, 40000, 0.5},
          Case{20000, 2, 1, 0.001}, Case{50000, 3, 0, 1.0}}) {
        SCOPED_TRACE(testing::Message()
                     << "n " << c.n << " pool " << c.pool << " unique " << c.unique);
        std::mt19937_64 rng(c.n + c.pool);
        auto draw = [&] { return static_cast<double>(rng() >> 11) * 0x1.0p-53 - 0.5; };
        std::vector<double> pool(c.pool * c.dims);
        for (double& x : pool) x = std::round(draw() * 8.0) / 4.0;  // zeros of both signs
        PointSet p = point_set(c.dims, {});
        for (std::uint32_t i = 0; i < c.n; ++i) {
            const bool fresh = c.pool == 0 || draw() + 0.5 < c.unique;
            const std::size_t k = fresh ? 0 : static_cast<std::size_t>(rng() % c.pool);
            for (std::size_t j = 0; j < c.dims; ++j)
                p.coords.push_back(fresh ? draw() : pool[k * c.dims + j]);
            p.rows.push_back(i);
        }
        const DistinctPoints many = fold_equal_points(p);
        expect_folding(p, many);
        const DistinctPoints one = with_thread_limit(1, [&] { return fold_equal_points(p); });
        EXPECT_EQ(one.first, many.first);
        EXPECT_EQ(one.member, many.member);
        EXPECT_EQ(one.points.coords, many.points.coords);
    }
}

using EdgeKey = std::tuple<std::uint32_t, std::uint32_t, double>;

std::vector<EdgeKey> keys_of(const std::vector<WeightedEdge>& edges) {
    std::vector<EdgeKey> keys;
    for (const WeightedEdge& e : edges)
        keys.emplace_back(std::min(e.a, e.b), std::max(e.a, e.b), e.weight);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Points A B A A C B (indices 0..5): the edges between distinct points join
// their first members, and every other member hangs on its first member at
// the core distance of its point.
TEST(DistinctPointsTest, SpanningTreeOfAllPointsJoinsFirstMembersAndHangsTheOthersOnThem) {
    const PointSet p = point_set(1, {0.0, 4.0, 0.0, 0.0, 9.0, 4.0});
    const DistinctPoints d = fold_equal_points(p);
    ASSERT_TRUE(d.folded());
    const KdTree tree = build_kd_tree(d.points, 1);
    ASSERT_EQ(tree.size(), 3u);
    std::vector<double> core(3);
    std::uint32_t pos_of[3];
    for (std::uint32_t pos = 0; pos < 3; ++pos) {
        pos_of[tree.point[pos]] = pos;
        core[pos] = 0.5 * (tree.point[pos] + 1);  // A 0.5, B 1.0, C 1.5
    }
    const std::vector<WeightedEdge> distinct_edges = {{pos_of[0], pos_of[1], 4.0},
                                                      {pos_of[2], pos_of[1], 5.0}};
    const std::vector<WeightedEdge> all =
        spanning_tree_of_all_points(distinct_edges, tree, core, d, p.size());
    const std::vector<EdgeKey> expected = {
        {0, 1, 4.0}, {0, 2, 0.5}, {0, 3, 0.5}, {1, 4, 5.0}, {1, 5, 1.0}};
    EXPECT_EQ(keys_of(all), expected);
}

TEST(DistinctPointsTest, SpanningTreeOfUnfoldedPointsNamesThePointsOfTheTreePositions) {
    const PointSet p = point_set(1, {3.0, 1.0, 2.0});
    const DistinctPoints d = fold_equal_points(p);
    ASSERT_FALSE(d.folded());
    const KdTree tree = build_kd_tree(p, 1);
    std::uint32_t pos_of[3];
    for (std::uint32_t pos = 0; pos < 3; ++pos) pos_of[tree.point[pos]] = pos;
    const std::vector<WeightedEdge> edges = {{pos_of[1], pos_of[2], 1.0},
                                             {pos_of[2], pos_of[0], 1.0}};
    const std::vector<EdgeKey> expected = {{0, 2, 1.0}, {1, 2, 1.0}};
    EXPECT_EQ(keys_of(spanning_tree_of_all_points(edges, tree, {0, 0, 0}, d, p.size())), expected);
}

// What a hierarchy says of the points, whatever its node numbers: per node
// its weight, size and lowest row (each leaf of the tree over every point
// listed by itself), and per condensed cluster its birth, stability and
// lowest row.
struct HierarchyFacts {
    std::vector<std::tuple<double, std::uint32_t, std::uint32_t>> nodes;
    std::vector<std::tuple<std::uint32_t, double, double>> clusters;
};

HierarchyFacts facts_of(const MergeTree& merge, const PointSet& leaves, std::size_t m) {
    HierarchyFacts facts;
    const std::vector<std::uint32_t> low = lowest_rows(merge, leaves);
    for (std::size_t k = merge.points; k < merge.node_count(); ++k) {
        facts.nodes.emplace_back(merge.weight[k], merge.size[k], low[k]);
    }
    const CondensedTree condensed = condense(merge, m);
    for (std::size_t c = 0; c < condensed.group.size(); ++c) {
        facts.clusters.emplace_back(low[condensed.group[c]], condensed.birth[c],
                                    condensed.stability[c]);
    }
    std::sort(facts.nodes.begin(), facts.nodes.end());
    std::sort(facts.clusters.begin(), facts.clusters.end());
    return facts;
}

// The tree over the distinct points with their equal points held in leaves
// has the nodes, sizes and condensed clusters of the tree over every point,
// and gives every point the same label, on lattices of few levels where
// piles of every size (below m, at m and above) meet ties of every kind.
TEST(DistinctPointsTest, LeavesHoldingEqualPointsGiveTheTreeOfEveryPoint) {
    std::mt19937_64 rng(77);
    for (int round = 0; round < 120; ++round) {
        const std::size_t n = 20 + rng() % 400;
        const std::size_t dims = 1 + rng() % 3;
        const int levels = 2 + static_cast<int>(rng() % 5);
        std::vector<double> coords;
        for (std::size_t i = 0; i < n * dims; ++i) {
            coords.push_back(rng() % 9 == 0 ? 40.0 * static_cast<double>(rng() % 3)
                                            : static_cast<double>(static_cast<int>(
                                                  rng() % static_cast<unsigned>(levels))));
        }
        const PointSet points = point_set(dims, coords);
        const DistinctPoints distinct = fold_equal_points(points);
        if (!distinct.folded()) continue;
        const std::size_t m = 2 + rng() % 12;
        if (m > n) continue;
        SCOPED_TRACE("round " + std::to_string(round) + ", m " + std::to_string(m));

        const KdTree tree = build_kd_tree(distinct.points, 4);
        const std::vector<double> core = core_distances(tree, m);
        const std::vector<WeightedEdge> edges = mutual_reachability_spanning_tree(tree, core);

        const MergeTree every =
            build_merge_tree(n, spanning_tree_of_all_points(edges, tree, core, distinct, n));
        std::vector<double> core_of(tree.size());
        std::vector<WeightedEdge> distinct_edges;
        for (std::uint32_t pos = 0; pos < tree.size(); ++pos) core_of[tree.point[pos]] = core[pos];
        for (const WeightedEdge& e : edges)
            distinct_edges.push_back({tree.point[e.a], tree.point[e.b], e.weight});
        MergeTree held = build_merge_tree(tree.size(), distinct_edges);
        hold_equal_points_in_leaves(held, distinct.points.weight, core_of);

        const HierarchyFacts expected = facts_of(every, points, m);
        const HierarchyFacts got = facts_of(held, distinct.points, m);
        EXPECT_EQ(got.nodes, expected.nodes);
        EXPECT_EQ(got.clusters, expected.clusters);
        EXPECT_EQ(held.size[held.root], n);

        const auto labels_of = [&](const MergeTree& merge, const PointSet& leaves,
                                   bool by_members) {
            const std::vector<std::uint32_t> low = lowest_rows(merge, leaves);
            const CondensedTree condensed = condense(merge, m);
            std::vector<std::uint32_t> cluster_low(condensed.group.size());
            for (std::size_t c = 0; c < cluster_low.size(); ++c)
                cluster_low[c] = low[condensed.group[c]];
            std::vector<std::uint32_t> selected = select_clusters(condensed, cluster_low);
            std::sort(selected.begin(), selected.end(), [&](std::uint32_t a, std::uint32_t b) {
                return cluster_low[a] < cluster_low[b];
            });
            const std::size_t rows = 3 * n + 1;
            return by_members ? label_points(rows, selected, condensed, merge, points,
                                             distinct.first, distinct.member)
                              : label_points(rows, selected, condensed, merge, points);
        };
        EXPECT_EQ(labels_of(held, distinct.points, true), labels_of(every, points, false));
    }
}

}  // namespace
