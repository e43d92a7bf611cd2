// Core distances of weighted points against the same points written out
// event by event, and against a weighted all-pairs computation.
#include "cluster/core_distances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cluster/distance.h"
#include "cluster/kd_tree.h"
#include "cluster/point_set.h"
#include "parallel/thread_limit.h"

namespace {

enum class Layout {
    lattice,        // distinct points of an integer lattice, 4 levels a coordinate
    half_at_one,    // half of all events at one point, the rest on a lattice
    all_identical,  // every event at one point
    repeated,       // weighted points that themselves repeat (few levels)
};

struct WeightedCase {
    Layout layout;
    std::size_t points;  // weighted points drawn (before merging the lattice)
    std::size_t dims;
    std::uint32_t max_weight;
    std::size_t leaf;
};

std::string name_of(Layout layout) {
    switch (layout) {
        case Layout::lattice: return "lattice";
        case Layout::half_at_one: return "half_at_one";
        case Layout::all_identical: return "all_identical";
        case Layout::repeated: return "repeated";
    }
    return "?";
}

// Weighted points of one case: coordinates from a small lattice, weights
// from 1 to max_weight.
PointSet weighted_points(const WeightedCase& c, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    PointSet p;
    p.dims = c.dims;
    auto add = [&](const std::vector<double>& x, std::uint32_t w) {
        p.coords.insert(p.coords.end(), x.begin(), x.end());
        p.rows.push_back(static_cast<std::uint32_t>(p.rows.size()));
        p.weight.push_back(w);
    };
    auto weight = [&] { return static_cast<std::uint32_t>(1 + rng() % c.max_weight); };
    std::vector<double> x(c.dims);
    if (c.layout == Layout::all_identical) {
        for (double& v : x) v = 2.5;
        add(x, c.max_weight);
        return p;
    }
    if (c.layout == Layout::repeated) {
        for (std::size_t i = 0; i < c.points; ++i) {
            for (double& v : x) v = static_cast<double>(rng() % 3);
            add(x, weight());
        }
        return p;
    }
    // Distinct lattice points, each drawn at most once.
    std::vector<std::vector<double>> seen;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < c.points; ++i) {
        for (double& v : x) v = static_cast<double>(rng() % 4) * 1.5;
        if (std::find(seen.begin(), seen.end(), x) != seen.end()) continue;
        seen.push_back(x);
        const std::uint32_t w = weight();
        add(x, w);
        total += w;
    }
    if (c.layout == Layout::half_at_one) {
        for (double& v : x) v = 0.75;  // off the lattice
        add(x, total);
    }
    return p;
}

// The same events, one point each.
PointSet expanded(const PointSet& weighted, std::vector<std::size_t>& first_copy) {
    PointSet p;
    p.dims = weighted.dims;
    first_copy.clear();
    for (std::size_t i = 0; i < weighted.size(); ++i) {
        first_copy.push_back(p.size());
        for (std::uint32_t k = 0; k < weighted.weight[i]; ++k) {
            p.coords.insert(p.coords.end(), weighted.coords.begin() + static_cast<long>(i * p.dims),
                            weighted.coords.begin() + static_cast<long>((i + 1) * p.dims));
            p.rows.push_back(static_cast<std::uint32_t>(p.rows.size()));
        }
    }
    return p;
}

// Core distance of every point of `points` by point index, through a tree.
std::vector<double> by_point(const PointSet& points, std::size_t leaf, std::size_t m) {
    const KdTree tree = build_kd_tree(points, leaf);
    const std::vector<double> core = core_distances(tree, m);
    std::vector<double> out(points.size());
    for (std::size_t pos = 0; pos < tree.size(); ++pos) out[tree.point[pos]] = core[pos];
    return out;
}

// All pairs, weighted: sort the distances and add up weights in order.
std::vector<double> brute_weighted(const PointSet& p, std::size_t m) {
    std::vector<double> out(p.size());
    std::vector<std::pair<double, std::uint32_t>> d2(p.size());
    for (std::size_t a = 0; a < p.size(); ++a) {
        for (std::size_t b = 0; b < p.size(); ++b)
            d2[b] = {squared_distance(&p.coords[a * p.dims], &p.coords[b * p.dims], p.dims),
                     p.weight[b]};
        // Every weight is at least 1: the answer is among the m nearest.
        const std::size_t nearest = std::min(m, d2.size());
        std::nth_element(d2.begin(), d2.begin() + static_cast<long>(nearest - 1), d2.end());
        std::sort(d2.begin(), d2.begin() + static_cast<long>(nearest));
        std::size_t total = 0;
        for (const auto& [dist2, w] : d2) {
            total += w;
            if (total >= m) {
                out[a] = std::sqrt(dist2);
                break;
            }
        }
    }
    return out;
}

TEST(CoreDistancesTest, WeightedPointsCountAsTheirEvents) {
    const WeightedCase cases[] = {
        {Layout::lattice, 300, 2, 5, 4},      {Layout::lattice, 400, 3, 9, 8},
        {Layout::lattice, 200, 1, 20, 2},     {Layout::lattice, 600, 5, 3, 16},
        {Layout::half_at_one, 300, 2, 4, 4},  {Layout::half_at_one, 500, 3, 6, 32},
        {Layout::all_identical, 1, 3, 70, 4}, {Layout::repeated, 300, 2, 6, 4},
        {Layout::repeated, 500, 3, 40, 8},    {Layout::repeated, 200, 4, 2, 32},
    };
    std::uint64_t seed = 11;
    for (const WeightedCase& c : cases) {
        for (int rep = 0; rep < 2; ++rep, ++seed) {
            const PointSet weighted = weighted_points(c, seed);
            std::vector<std::size_t> first_copy;
            const PointSet events = expanded(weighted, first_copy);
            const std::uint32_t heaviest =
                *std::max_element(weighted.weight.begin(), weighted.weight.end());
            // Below the heaviest weight, around it, and above any weight.
            const std::size_t ms[] = {2, std::max<std::size_t>(2, heaviest / 2), heaviest + 1u,
                                      std::min<std::size_t>(events.size(), 3u * c.max_weight + 7)};
            for (std::size_t m : ms) {
                SCOPED_TRACE(name_of(c.layout) + " dims=" + std::to_string(c.dims) +
                             " m=" + std::to_string(m) + " seed=" + std::to_string(seed));
                if (m > events.size()) continue;
                const std::vector<double> core = by_point(weighted, c.leaf, m);
                const std::vector<double> expected_events = by_point(events, c.leaf, m);
                for (std::size_t i = 0; i < weighted.size(); ++i) {
                    ASSERT_EQ(core[i], expected_events[first_copy[i]]) << "point " << i;
                    if (weighted.weight[i] >= m) {
                        ASSERT_EQ(core[i], 0.0) << "point " << i;
                    }
                }
                ASSERT_EQ(core, brute_weighted(weighted, m));
            }
        }
    }
}

TEST(CoreDistancesTest, TooLittleWeightForMGivesInfiniteDistances) {
    PointSet p;
    p.dims = 1;
    p.coords = {0.0, 1.0};
    p.rows = {0, 1};
    p.weight = {2, 3};
    const std::vector<double> core = by_point(p, 4, 6);
    EXPECT_TRUE(std::isinf(core[0]) && std::isinf(core[1]));
    EXPECT_EQ(by_point(p, 4, 5), (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(by_point(p, 4, 3), (std::vector<double>{1.0, 0.0}));
}

// Enough points for many blocks of groups, from which each thread count
// takes its own share: the answers may not depend on it.
TEST(CoreDistancesTest, EveryThreadCountGivesTheAllPairsAnswer) {
    struct Case {
        std::size_t n, dims, m, leaf;
        bool weighted;
        int levels;  // 0: near-normal blobs; else integer levels a coordinate
        // Cauchy noise on every coordinate of the blobs: dense groups mixed
        // with isolated points far out, which are answered on their own.
        bool heavy_tails = false;
    };
    const Case cases[] = {
        {6000, 3, 25, 8, false, 0},
        {5000, 2, 40, 4, true, 12},
        {7000, 1, 9, 16, false, 0},
        {4000, 3, 60, 8, true, 0},
        {6000, 3, 30, 8, false, 0, true},
        {5000, 3, 50, 16, true, 0, true},
        {5000, 2, 20, 4, false, 0, true},
        // Small m: tail groups whose reach takes in more of the bulk than
        // they would share are answered one query at a time.
        {12000, 3, 6, 8, false, 0, true},
        {10000, 2, 9, 8, true, 0, true},
    };
    std::uint64_t seed = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " dims=" + std::to_string(c.dims) +
                     " m=" + std::to_string(c.m) + (c.heavy_tails ? " heavy tails" : ""));
        std::mt19937_64 rng(seed++);
        PointSet p;
        p.dims = c.dims;
        for (std::size_t i = 0; i < c.n; ++i) {
            const double centre = static_cast<double>(i % 3) * 4.0;
            for (std::size_t j = 0; j < c.dims; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 12; ++k) sum += static_cast<double>(rng() >> 11) * 0x1.0p-53;
                double v = c.levels > 0
                               ? static_cast<double>(rng() % static_cast<unsigned>(c.levels))
                               : centre + sum - 6.0;
                if (c.heavy_tails)
                    v += 0.3 *
                         std::tan(3.14159 * (static_cast<double>(rng() >> 11) * 0x1.0p-53 - 0.5));
                p.coords.push_back(v);
            }
            p.rows.push_back(static_cast<std::uint32_t>(i));
            if (c.weighted) p.weight.push_back(static_cast<std::uint32_t>(1 + rng() % 5));
        }
        PointSet counted = p;
        counted.weight.resize(p.size(), 1);
        const std::vector<double> expected = brute_weighted(counted, c.m);
        for (const std::size_t threads :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            const std::vector<double> core =
                with_thread_limit(threads, [&] { return by_point(p, c.leaf, c.m); });
            ASSERT_EQ(core, expected);
        }
    }
}

}  // namespace
