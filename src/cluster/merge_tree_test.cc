// The merge tree against a plain construction from its definition, on seeded
// random spanning trees whose weights tie often: per weight level, the groups
// that its edges and lighter ones connect and that lighter edges alone do not.
// Then the tree must not depend on the order the edges come in nor on the
// number of threads.
#include "cluster/merge_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "parallel/thread_limit.h"

namespace {

// A random tree over `points` points (each point after the first hangs on an
// earlier one), weights drawn from `levels` values; tree positions shuffled.
std::vector<WeightedEdge> random_spanning_tree(std::size_t points, int levels, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint32_t> label(points);
    for (std::uint32_t i = 0; i < points; ++i) label[i] = i;
    for (std::size_t i = points; i > 1; --i) std::swap(label[i - 1], label[rng() % i]);
    std::vector<WeightedEdge> edges;
    for (std::uint32_t i = 1; i < points; ++i) {
        auto parent = static_cast<std::uint32_t>(rng() % i);
        edges.push_back({label[i], label[parent],
                         0.5 * static_cast<double>(rng() % static_cast<unsigned>(levels))});
    }
    return edges;
}

using Group = std::pair<double, std::vector<std::uint32_t>>;  // weight, sorted members

// Straight from the definition: after all edges of a weight are added, each
// group that is not one of the groups before is a node of that weight.
std::vector<Group> groups_by_definition(std::size_t points, std::vector<WeightedEdge> edges) {
    std::sort(edges.begin(), edges.end(),
              [](const WeightedEdge& x, const WeightedEdge& y) { return x.weight < y.weight; });
    std::vector<std::uint32_t> label(points);
    for (std::uint32_t i = 0; i < points; ++i) label[i] = i;
    std::vector<Group> groups;
    for (std::size_t e = 0; e < edges.size();) {
        const double w = edges[e].weight;
        std::vector<std::uint32_t> changed;
        for (; e < edges.size() && edges[e].weight == w; ++e) {
            std::uint32_t from = label[edges[e].b], to = label[edges[e].a];
            for (std::uint32_t& l : label)
                if (l == from) l = to;
            changed.push_back(to);
        }
        std::vector<std::uint32_t> roots;
        for (std::uint32_t c : changed) roots.push_back(label[c]);
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        for (std::uint32_t root : roots) {
            Group g{w, {}};
            for (std::uint32_t p = 0; p < points; ++p)
                if (label[p] == root) g.second.push_back(p);
            groups.push_back(std::move(g));
        }
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

std::vector<Group> groups_of(const MergeTree& tree) {
    std::vector<std::vector<std::uint32_t>> members(tree.node_count());
    for (std::uint32_t p = 0; p < tree.points; ++p) members[p] = {p};
    for (std::size_t k = tree.node_count(); k-- > tree.points;) {
        for (const std::uint32_t* c = tree.children_begin(k); c != tree.children_end(k); ++c) {
            members[k].insert(members[k].end(), members[*c].begin(), members[*c].end());
        }
    }
    std::vector<Group> groups;
    for (std::size_t k = tree.points; k < tree.node_count(); ++k) {
        std::sort(members[k].begin(), members[k].end());
        EXPECT_EQ(tree.size[k], members[k].size());
        groups.push_back({tree.weight[k], members[k]});
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

void expect_same_tree(const MergeTree& x, const MergeTree& y) {
    EXPECT_EQ(x.points, y.points);
    EXPECT_EQ(x.weight, y.weight);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.first_child, y.first_child);
    EXPECT_EQ(x.children, y.children);
    EXPECT_EQ(x.root, y.root);
}

TEST(MergeTreeTest, MatchesDefinitionOnRandomTrees) {
    struct Case {
        std::size_t points;
        int levels;
    };
    const Case cases[] = {{2, 1}, {3, 1}, {10, 2}, {50, 3}, {200, 5}, {300, 1000}, {500, 40}};
    std::uint64_t seed = 1;
    for (const Case& c : cases) {
        for (int rep = 0; rep < 3; ++rep, ++seed) {
            SCOPED_TRACE("points=" + std::to_string(c.points) +
                         " levels=" + std::to_string(c.levels) + " seed=" + std::to_string(seed));
            std::vector<WeightedEdge> edges = random_spanning_tree(c.points, c.levels, seed);
            MergeTree tree = build_merge_tree(c.points, edges);
            EXPECT_EQ(tree.root, c.points);
            EXPECT_EQ(tree.size[tree.root], c.points);
            // A group below another is a lighter one, and comes after it.
            for (std::size_t k = tree.points; k < tree.node_count(); ++k) {
                for (const std::uint32_t* ch = tree.children_begin(k); ch != tree.children_end(k);
                     ++ch) {
                    if (*ch < tree.points) continue;
                    EXPECT_LT(tree.weight[*ch], tree.weight[k]);
                    EXPECT_GT(*ch, k);
                }
            }
            EXPECT_EQ(groups_of(tree), groups_by_definition(c.points, edges));
        }
    }
}

TEST(MergeTreeTest, SameTreeForAnyEdgeOrderAndThreadCount) {
    struct Case {
        std::size_t points;
        int levels;
    };
    const Case cases[] = {{1000, 3}, {60000, 7}, {60000, 100000}};
    std::uint64_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE("points=" + std::to_string(c.points) + " levels=" + std::to_string(c.levels));
        std::vector<WeightedEdge> edges = random_spanning_tree(c.points, c.levels, seed++);
        const MergeTree one =
            with_thread_limit(1, [&] { return build_merge_tree(c.points, edges); });
        std::vector<WeightedEdge> shuffled = edges;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(seed));
        for (std::size_t threads :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            expect_same_tree(
                one, with_thread_limit(threads, [&] { return build_merge_tree(c.points, edges); }));
            expect_same_tree(one, with_thread_limit(threads, [&] {
                                 return build_merge_tree(c.points, shuffled);
                             }));
        }
    }
}

}  // namespace
