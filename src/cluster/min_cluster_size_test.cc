// The minimum cluster size: the integer square root of events times parameters.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "cluster/cluster.h"
#include "cluster/hdbscan.h"
#include "random_matrices.h"
#include "run_failure.h"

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

// The run's m: the one it chose, else the square root over the events that
// the doublet gate left.
TEST(MinClusterSizeTest, TheRunsMIsTheChosenOneOrFollowsTheEventsLeft) {
    FeatureTable table;
    table.num_events = 10000;
    table.params.resize(3);
    EXPECT_EQ(run_min_cluster_size(table), 173u);
    table.doublet.assign(10000, 0);
    for (std::size_t i = 0; i < 1000; ++i) table.doublet[i * 10] = 1;
    EXPECT_EQ(run_min_cluster_size(table), min_cluster_size(9000, 3));
    table.min_cluster_size = 25;
    EXPECT_EQ(run_min_cluster_size(table), 25u);
}

// A chosen m is both the minimum cluster size and the neighbour count of the
// core distance: clustering gives what HDBSCAN gives with that m, and an m
// beyond the clusterable events ends the run after "Clustering...", naming
// the option.
TEST(MinClusterSizeTest, AChosenMIsWhatClusteringTakes) {
    // The first case of some hundreds of rows in tight blobs.
    std::size_t index = 0;
    while (testing_support::make_case(index).matrix.rows < 200 ||
           testing_support::make_case(index).kind != testing_support::Kind::tight_blobs) {
        ++index;
    }
    const testing_support::RandomCase c = testing_support::make_case(index);
    for (std::size_t m : {2u, 7u, 40u}) {
        SCOPED_TRACE(m);
        FeatureTable table;
        table.num_events = c.matrix.rows;
        table.params.resize(c.matrix.cols);
        table.min_cluster_size = m;
        std::ostringstream out;
        cluster(c.matrix, table, out);
        EXPECT_EQ(table.labels, hdbscan_labels(c.matrix, m));
        EXPECT_EQ(out.str(), "\tClustering...\n");
    }
    FeatureTable table;
    table.num_events = c.matrix.rows;
    table.params.resize(c.matrix.cols);
    table.min_cluster_size = c.clusterable + 1;
    std::ostringstream out;
    try {
        cluster(c.matrix, table, out);
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& f) {
        EXPECT_EQ(std::string(f.what()),
                  "option --min-cluster-size: " + std::to_string(c.clusterable + 1) +
                      " is more than the " + std::to_string(c.clusterable) +
                      " events that can be clustered; give a value from 2 to " +
                      std::to_string(c.clusterable));
    }
    EXPECT_EQ(out.str(), "\tClustering...\n");
}

}  // namespace
