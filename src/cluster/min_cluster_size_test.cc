// The minimum cluster size: the integer square root of events times parameters.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "cluster/cluster.h"

namespace {

struct SizeCase {
    std::uint64_t n;
    std::uint64_t d;
    std::uint64_t m;
};

// Just below 2^26, so every square here stays below 2^52.
constexpr std::uint64_t even_root = 67108862;  // not a multiple of 3
constexpr std::uint64_t odd_root = 67108863;

const SizeCase size_cases[] = {
    {0, 2, 0},
    {1, 2, 1},
    {2, 2, 2},
    {2, 3, 2},
    {4, 4, 4},
    {17, 2, 5},
    {18, 2, 6},
    {100, 2, 14},
    {250, 3, 27},
    {499, 2, 31},
    {10000, 2, 141},
    {10000, 3, 173},
    {50000, 2, 316},
    {1000000, 3, 1732},
    // Products at and right beside large perfect squares.
    {(even_root / 2) * (even_root / 2), 4, even_root},
    {(even_root * even_root - 1) / 3, 3, even_root - 1},
    {(odd_root * odd_root - 1) / 2, 2, odd_root - 1},
    {(odd_root * odd_root + 1) / 2, 2, odd_root},
};

TEST(MinClusterSizeTest, IsTheIntegerSquareRootOfTheProduct) {
    for (const SizeCase& c : size_cases) {
        EXPECT_EQ(min_cluster_size(c.n, c.d), c.m) << "n " << c.n << ", d " << c.d;
    }
}

// Around squares of every size up to 2^26 the double square root never rounds
// up across a whole number.
TEST(MinClusterSizeTest, TruncatesJustBelowPerfectSquares) {
    for (std::uint64_t k = 2; k < (std::uint64_t{1} << 26); k = k * 3 / 2 + 1) {
        EXPECT_EQ(min_cluster_size(k * k - 1, 1), k - 1) << "k " << k;
        EXPECT_EQ(min_cluster_size(k * k, 1), k) << "k " << k;
        EXPECT_EQ(min_cluster_size(k * k + 1, 1), k) << "k " << k;
    }
    constexpr std::uint64_t top = (std::uint64_t{1} << 26) - 1;
    EXPECT_EQ(min_cluster_size(top * top - 1, 1), top - 1);
    EXPECT_EQ(min_cluster_size(top * top, 1), top);
}

}  // namespace
