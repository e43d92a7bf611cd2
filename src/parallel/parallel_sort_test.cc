// The parallel sort gives std::sort's sequence for a total order, on every
// thread count, for ranges long enough to be split among threads.
#include "parallel/parallel_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "parallel/thread_limit.h"

namespace {

struct Edge {
    double weight;
    std::uint32_t a, b;
    bool operator==(const Edge&) const = default;
};

bool lighter(const Edge& x, const Edge& y) {
    return std::tie(x.weight, x.a, x.b) < std::tie(y.weight, y.a, y.b);
}

TEST(ParallelSortTest, SameSequenceAsStdSortOnEveryThreadCount) {
    for (std::size_t n : {0u, 1u, 7u, 500u, 20000u, 300000u}) {
        SCOPED_TRACE(n);
        // Few distinct weights, so that most order is decided by the ties.
        std::mt19937_64 rng(n + 1);
        std::vector<Edge> edges(n);
        for (Edge& e : edges) {
            e = {static_cast<double>(rng() % 17), static_cast<std::uint32_t>(rng() % 1000),
                 static_cast<std::uint32_t>(rng() % 1000)};
        }
        std::vector<Edge> expected = edges;
        std::sort(expected.begin(), expected.end(), lighter);
        for (std::size_t threads : {1u, 2u, 3u, 8u}) {
            std::vector<Edge> sorted = edges;
            with_thread_limit(threads,
                              [&] { parallel_sort(sorted.begin(), sorted.end(), lighter); });
            EXPECT_EQ(sorted, expected) << threads << " threads";
        }
    }
}

}  // namespace
