// The fast HDBSCAN against the brute-force reference on inputs full of equal
// events: all identical, a share of the events at one saturated value,
// integer lattices of few levels, zeros of both signs. The fast path folds
// equal events into weighted points; the reference sees every event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/cluster.h"
#include "conditioning/preprocess_data.h"
#include "cluster/hdbscan.h"
#include "parallel/thread_limit.h"
#include "reference_hdbscan.h"
#include "test_support.h"
#include "run_failure.h"

namespace {

// The shapes differ in how equal rows arise. Rows that lose a value get it replaced after the
// shape has filled them in, whatever the shape.
enum class Shape { identical, saturated, lattice, signed_zeros };

// share is a probability drawn for each row, not an exact fraction, and signed_zeros uses it too,
// for its rows of zeros. levels is read only by the lattice shape, where it must be at least 1
// because it is a divisor; the other shapes leave it 0.
struct Case {
    const char* name;
    Shape shape;
    std::size_t rows;
    std::size_t cols;
    double share;        // saturated: events at the one value; lattice: unused
    std::size_t levels;  // lattice: values per coordinate
    double missing;      // chance of a row losing a value
};

// Keeps the top 53 bits of the draw, which a double holds exactly, and scales them by 2^-53. The
// result lies in [0, 1): it can be 0 but never 1, so a chance of 0.0 tested with < never comes
// true.
double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

// Box-Muller transform, keeping only the cosine half, so each value costs two draws from rng.
double normal(std::mt19937_64& rng) {
    // Turns [0, 1) into (0, 1], so that the logarithm below never gets 0.
    const double u1 = 1.0 - uniform01(rng);
    const double u2 = uniform01(rng);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// The same case and seed repeat the same draws. Blob and share are drawn for every row even where
// the shape ignores them; adding, dropping or reordering a draw changes the inputs of the tests
// below.
ConditionedMatrix make_matrix(const Case& c, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    ConditionedMatrix mx;
    mx.rows = c.rows;
    mx.cols = c.cols;
    mx.values.assign(c.rows * c.cols, 0.0);
    // Two or three blobs as the background of the saturated shape.
    std::vector<double> centres(3 * c.cols);
    // Centres lie in [-3, 3), so the saturated value 5.0 is more than 2 away from each centre
    // coordinate, at least five times the blobs' spread of 0.4.
    for (double& x : centres) x = 6.0 * uniform01(rng) - 3.0;
    for (std::size_t i = 0; i < c.rows; ++i) {
        const std::size_t blob = static_cast<std::size_t>(rng() % 3);
        const bool at_one_value = uniform01(rng) < c.share;
        for (std::size_t j = 0; j < c.cols; ++j) {
            double& x = mx.at(i, j);
            switch (c.shape) {
                case Shape::identical: x = 0.75; break;
                case Shape::saturated:
                    x = at_one_value ? 5.0 : centres[blob * c.cols + j] + 0.4 * normal(rng);
                    break;
                case Shape::lattice: x = static_cast<double>(rng() % c.levels); break;
                case Shape::signed_zeros:
                    // The sign is drawn per coordinate, so with two columns the zero rows come in
                    // four bit patterns that are all at distance 0 from each other.
                    x = at_one_value ? ((rng() & 1) ? 0.0 : -0.0)
                                     : centres[blob * c.cols + j] + 0.3 * normal(rng);
                    break;
            }
        }
        // A row loses at most one value, and one NaN is enough to make it unclusterable.
        if (uniform01(rng) < c.missing)
            mx.at(i, rng() % c.cols) = std::numeric_limits<double>::quiet_NaN();
    }
    return mx;
}

// Lists the first eight differing rows for a failure message. Both vectors must have the same
// length, since the loop runs over fast and indexes reference with it.
std::string mismatch(const std::vector<int>& fast, const std::vector<int>& reference) {
    std::ostringstream s;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < fast.size() && shown < 8; ++i) {
        if (fast[i] != reference[i]) {
            s << "\n  row " << i << ": fast " << fast[i] << ", reference " << reference[i];
            ++shown;
        }
    }
    return s.str();
}

TEST(HdbscanDuplicatesTest, FastLabelsEqualReferenceOnHeavilyDuplicatedInputs) {
    const std::vector<Case> cases = {
        {"all identical", Shape::identical, 120, 2, 0.0, 0, 0.0},
        {"all identical, rows missing", Shape::identical, 300, 3, 0.0, 0, 0.2},
        {"5% at one value", Shape::saturated, 900, 3, 0.05, 0, 0.0},
        {"20% at one value", Shape::saturated, 900, 3, 0.20, 0, 0.05},
        {"50% at one value", Shape::saturated, 900, 2, 0.50, 0, 0.0},
        {"90% at one value", Shape::saturated, 500, 3, 0.90, 0, 0.0},
        {"lattice of 2 levels", Shape::lattice, 400, 3, 0.0, 2, 0.0},
        {"lattice of 3 levels", Shape::lattice, 700, 2, 0.0, 3, 0.1},
        {"lattice of 5 levels", Shape::lattice, 1200, 3, 0.0, 5, 0.0},
        {"lattice of 12 levels", Shape::lattice, 1500, 2, 0.0, 12, 0.0},
        {"zeros of both signs", Shape::signed_zeros, 600, 2, 0.3, 0, 0.0},
    };
    std::size_t failures = 0;
    for (const Case& c : cases) {
        // Once eight mismatches are counted, the remaining seeds and cases are skipped; the sizes
        // of the current matrix are still finished.
        for (std::uint64_t seed = 1; seed <= 3 && failures < 8; ++seed) {
            // Cases with equal row counts share their seeds: seed 1 with 900 rows gives 8819 each
            // time, so the 5% and 20% cases have the same blob centres.
            const ConditionedMatrix mx = make_matrix(c, seed * 7919 + c.rows);
            std::size_t clusterable = 0;
            for (std::size_t i = 0; i < mx.rows; ++i) {
                bool complete = true;
                for (std::size_t j = 0; j < mx.cols; ++j)
                    complete = complete && !std::isnan(mx.at(i, j));
                clusterable += complete;
            }
            // The classifier's size, small ones, and every clusterable event.
            for (std::size_t m : {min_cluster_size(mx.rows, mx.cols), std::size_t{2},
                                  std::size_t{7}, std::size_t{40}, clusterable}) {
                // Both clusterings refuse such sizes with a RunFailure, which nothing here
                // catches.
                if (m < 2 || m > clusterable) continue;
                const std::vector<int> expected = reference_hdbscan_labels(mx, m);
                const std::vector<int> actual = hdbscan_labels(mx, m);
                // Labels are compared number for number, not just as a partition, because clusters
                // are numbered by their lowest row.
                if (actual != expected) {
                    ADD_FAILURE() << c.name << ", seed " << seed << ", m " << m
                                  << mismatch(actual, expected);
                    ++failures;
                }
            }
        }
    }
}

// Folding must not depend on the threads: the same labels on one and on all.
TEST(HdbscanDuplicatesTest, LabelsAreTheSameOnOneThreadAndOnAll) {
    const Case c{"20% at one value", Shape::saturated, 20000, 3, 0.20, 0, 0.0};
    const ConditionedMatrix mx = make_matrix(c, 11);
    const std::size_t m = min_cluster_size(mx.rows, mx.cols);
    const std::vector<int> all = hdbscan_labels(mx, m);
    // Only the fast path runs here, so this shows that the thread count changes nothing, not that
    // the labels are right.
    EXPECT_EQ(with_thread_limit(1, [&] { return hdbscan_labels(mx, m); }), all);
}

// The distinct rows of a matrix, each once with how many rows it stands for
// (bit for bit equal rows, so -0.0 and 0.0 stay apart), as conditioning folds
// equal events: their labels, handed to their rows, are the reference's.
TEST(HdbscanDuplicatesTest, DistinctRowsWithTheirWeightsGetTheLabelsOfTheirRows) {
    const std::vector<Case> cases = {
        {"all identical", Shape::identical, 200, 2, 0.0, 0, 0.0},
        {"all identical, rows missing", Shape::identical, 300, 3, 0.0, 0, 0.2},
        {"20% at one value", Shape::saturated, 900, 3, 0.20, 0, 0.05},
        {"90% at one value", Shape::saturated, 500, 3, 0.90, 0, 0.0},
        {"lattice of 2 levels", Shape::lattice, 400, 3, 0.0, 2, 0.0},
        {"lattice of 3 levels", Shape::lattice, 700, 2, 0.0, 3, 0.1},
        {"lattice of 12 levels", Shape::lattice, 1500, 2, 0.0, 12, 0.0},
        {"zeros of both signs", Shape::signed_zeros, 600, 2, 0.3, 0, 0.0},
    };
    for (const Case& c : cases) {
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            const ConditionedMatrix mx = make_matrix(c, seed * 104729 + c.rows);
            // Keyed by bits because NaN in a double key would break the map's ordering, and -0.0
            // would merge with 0.0.
            std::map<std::vector<std::uint64_t>, std::uint32_t> row_of_bits;
            std::vector<std::uint32_t> row_of(mx.rows), weight;
            ConditionedMatrix distinct;
            distinct.cols = mx.cols;
            for (std::size_t i = 0; i < mx.rows; ++i) {
                const std::vector<double> row(&mx.values[i * mx.cols],
                                              &mx.values[(i + 1) * mx.cols]);
                // Distinct rows are numbered by first appearance, which keeps the order of lowest
                // rows and so the cluster numbers. Rows A, B, A give row_of 0, 1, 0 and weights 2,
                // 1. For a known key, emplace adds nothing and returns the existing entry.
                const auto [at, added] = row_of_bits.emplace(
                    testing_support::bits_of(row), static_cast<std::uint32_t>(weight.size()));
                if (added) {
                    weight.push_back(0);
                    distinct.values.insert(distinct.values.end(), row.begin(), row.end());
                }
                row_of[i] = at->second;
                ++weight[at->second];
            }
            distinct.rows = weight.size();
            // When any row has lost a value, mx.rows exceeds the clusterable count, so that size
            // exercises the refusal.
            for (std::size_t m :
                 {min_cluster_size(mx.rows, mx.cols), std::size_t{2}, std::size_t{40}, mx.rows}) {
                SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed) + ", m " +
                             std::to_string(m));
                std::vector<int> expected;
                std::string refusal;
                // refusal stays empty when the size is accepted; otherwise the weighted call must
                // fail with the same text.
                try {
                    expected = hdbscan_labels(mx, m);
                } catch (const RunFailure& failure) {
                    refusal = failure.what();
                }
                for (std::size_t threads : {1u, 3u}) {
                    try {
                        const std::vector<int> by_row = with_thread_limit(threads, [&] {
                            // The overload takes its matrix over, so it gets a copy; distinct is
                            // needed again for the next thread count and size.
                            return hdbscan_labels(ConditionedMatrix(distinct), weight, m);
                        });
                        ASSERT_EQ(refusal, "");
                        std::vector<int> actual(mx.rows);
                        for (std::size_t i = 0; i < mx.rows; ++i) actual[i] = by_row[row_of[i]];
                        EXPECT_EQ(actual, expected) << mismatch(actual, expected);
                        // The slow reference runs for this size only; the others are checked
                        // against the fast labels of every row.
                        if (m == min_cluster_size(mx.rows, mx.cols)) {
                            EXPECT_EQ(actual, reference_hdbscan_labels(mx, m));
                        }
                    } catch (const RunFailure& failure) {
                        EXPECT_EQ(std::string(failure.what()), refusal);
                    }
                }
            }
        }
    }
}

// The run's steps as the driver calls them: a table of events full of
// repeats, conditioned with its equal events folded and clustered, gives
// every event the label that the matrix of every event gives it.
TEST(HdbscanDuplicatesTest, FoldedEventsClusterAsEveryEvent) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 6; ++round) {
        const std::size_t n = 2000 + 1000 * static_cast<std::size_t>(round);
        FeatureTable table;
        table.num_events = n;
        table.params.resize(3);
        for (std::size_t j = 0; j < 3; ++j) {
            table.params[j].name = j == 0 ? "DNA" : j == 1 ? "S" : "M";
            table.params[j].type = ColumnType::integer;
        }
        // Two groups of few levels (or some tens), and far events now and then.
        const std::uint64_t levels = round % 2 == 0 ? 4 : 40;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t base = rng() % 2 == 0 ? 1000 : 8000;
            for (std::size_t j = 0; j < 3; ++j) {
                const auto level = static_cast<std::int64_t>(rng() % levels);
                // With 4 levels there are at most 2 * 64 + 1 = 129 distinct rows. With 40 levels
                // chance repeats are rare, but the far events, every 97th, are all equal and still
                // give something to fold.
                table.params[j].integers.push_back(i % 97 == 0 ? 50000 : base + 10 * level);
            }
        }
        std::ostringstream out;
        // Each path writes labels into its own table, so the copy is taken before either runs.
        FeatureTable every = table;
        cluster(preprocess_data(every, out), every, out);
        ConditionedEvents folded = condition_events(table, out);
        // Without folding, the comparison below would not test the folded path.
        EXPECT_FALSE(folded.row_of_event.empty());
        cluster(std::move(folded), table, out);
        EXPECT_EQ(table.labels, every.labels) << "round " << round;
        // More than two label values, such as -1, 0 and 1, rules out agreement on a trivial
        // result.
        EXPECT_GT(std::set<int>(every.labels.begin(), every.labels.end()).size(), 2u)
            << "round " << round;
    }
}

}  // namespace
