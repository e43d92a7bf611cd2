// Checks the brute-force HDBSCAN against answers worked out by hand, so that it
// can serve as the yardstick for the fast clustering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "reference_hdbscan.h"
#include "run_failure.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

ConditionedMatrix matrix_of(const std::vector<std::vector<double>>& rows) {
    ConditionedMatrix mx;
    mx.rows = rows.size();
    mx.cols = rows.empty() ? 2 : rows.front().size();
    for (const auto& row : rows) mx.values.insert(mx.values.end(), row.begin(), row.end());
    return mx;
}

// Events on a line: (x, 0) for each x.
ConditionedMatrix line_of(const std::vector<double>& xs) {
    std::vector<std::vector<double>> rows;
    for (double x : xs) rows.push_back({x, 0.0});
    return matrix_of(rows);
}

struct LineCase {
    std::string name;
    std::vector<double> xs;
    std::size_t m;
    std::vector<int> expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Layouts on a line whose condensed trees are small enough to follow by hand.
// Core distances with m = 2 are the gaps to the nearest neighbour, and the
// spanning tree joins neighbours.
const std::vector<LineCase> line_cases = {
    // The only split leaves two single events: nothing is big enough.
    {"two_events", {0, 1}, 2, {-1, -1}},
    // Cores 2,1,...,1,2; the ends leave at 1/2, the rest falls apart at 1:
    // the root never splits into two big parts.
    {"one_dense_group",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     3,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    // Root splits at 1/9 into {0,1} and {10,11}; both are leaves.
    {"two_pairs", {0, 1, 10, 11}, 2, {0, 0, 1, 1}},
    // Numbering follows the lowest row, not the position.
    {"numbered_by_lowest_row", {10, 11, 0, 1}, 2, {0, 0, 1, 1}},
    // Root splits at 1/94 into X = {0,1,5,6} and {100,101}; X splits at 1/4 into
    // pairs living to 1: children 2*(3/4) each = 3 beat X's 4*(1/4 - 1/94).
    {"children_beat_parent", {0, 1, 5, 6, 100, 101}, 2, {0, 0, 1, 1, 2, 2}},
    // X's split at 2/3 comes late: X's 4*(2/3 - 1/96.5) beats 2*(1/3) + 2*(1/3).
    {"parent_beats_children", {0, 1, 2.5, 3.5, 100, 101}, 2, {0, 0, 0, 0, 1, 1}},
    // Root splits at 1/8 into X (8 events) and {23,25}. X loses its four single
    // events and splits into {0,2} and {6,7} at 1/4: stability 8*(1/8) = 1;
    // children 2*(1/4) + 2*(3/4) = 2 win.
    {"children_win_with_leavers",
     {-8, -4, 0, 2, 6, 7, 11, 15, 23, 25},
     2,
     {-1, -1, 0, 0, 1, 1, -1, -1, 2, 2}},
    // The same with {6,8}: children 2*(1/4) + 2*(1/4) = 1 equal X's 1 exactly,
    // and on equal values the parent wins.
    {"tie_goes_to_parent", {-8, -4, 0, 2, 6, 8, 12, 16, 24, 26}, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
    // Three pairs joined by two edges of weight 4: the root splits three ways
    // at once into three leaves.
    {"three_way_split", {0, 1, 5, 6, 10, 11}, 2, {0, 0, 1, 1, 2, 2}},
    // The same with the middle pair reduced to one event: it leaves the root,
    // whose two remaining parts become clusters.
    {"three_way_split_with_leaver", {0, 1, 5, 9, 10}, 2, {0, 0, -1, 1, 1}},
    // Identical events: zero cores and zero-weight edges. The pairs of twins
    // split at 1 and live to infinity, beating their finite parents.
    {"twins_count_separately", {0, 0, 1, 1, 100, 100, 101, 101}, 2, {0, 0, 1, 1, 2, 2, 3, 3}},
    // 5 leaves {0,1,5} at 1/4 after that cluster was born at 1/5: it left a
    // selected cluster and keeps its number.
    {"leaver_keeps_cluster_label", {10, 11, 0, 1, 5}, 2, {0, 0, 1, 1, 1}},
    // All events identical: the root falls apart at infinity.
    {"all_identical", {3, 3, 3, 3, 3}, 2, {-1, -1, -1, -1, -1}},
    // Triplets of identical events: two infinite stabilities side by side give
    // no NaN, and they beat the finite parent.
    {"infinite_stabilities", {0, 0, 0, 1, 1, 1, 50, 50, 50}, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
};

class ReferenceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReferenceLineTest, GivesHandWorkedLabels) {
    const LineCase& c = GetParam();
    EXPECT_EQ(reference_hdbscan_labels(line_of(c.xs), c.m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReferenceLineTest, ::testing::ValuesIn(line_cases),
                         [](const auto& case_info) { return case_info.param.name; });

// Rows in a reversed and an interleaved order give the same clustering, so the
// answer cannot depend on the order in which equal edges were found.
TEST_P(ReferenceLineTest, DoesNotDependOnRowOrder) {
    const LineCase& c = GetParam();
    const std::size_t n = c.xs.size();
    std::vector<std::vector<std::size_t>> orders(2);
    for (std::size_t i = 0; i < n; ++i) orders[0].push_back(n - 1 - i);
    for (std::size_t i = 0; i < n; i += 2) orders[1].push_back(i);
    for (std::size_t i = 1; i < n; i += 2) orders[1].push_back(i);
    for (const auto& order : orders) {
        std::vector<double> xs;
        std::vector<int> expected;
        for (std::size_t i : order) {
            xs.push_back(c.xs[i]);
            expected.push_back(c.expected[i]);
        }
        EXPECT_TRUE(same_partition(reference_hdbscan_labels(line_of(xs), c.m), expected));
    }
}

// Nine blobs of four events on a square grid: every blob is joined to its
// neighbours by edges of one weight, so there are many spanning trees. The
// root splits into all nine at once, whatever tree was found.
TEST(ReferenceHdbscanTest, GridOfEqualBlobsSplitsAllAtOnce) {
    std::vector<std::vector<double>> rows;
    std::vector<int> expected;
    for (int blob = 0; blob < 9; ++blob) {
        const double cx = 10.0 * (blob % 3);
        const double cy = 10.0 * (blob / 3);
        for (int k = 0; k < 4; ++k) {
            rows.push_back({cx + (k % 2), cy + (k / 2)});
            expected.push_back(blob);
        }
    }
    EXPECT_EQ(reference_hdbscan_labels(matrix_of(rows), 4), expected);

    // Rows in reverse order: blob b's rows now come in the place of blob 8 - b.
    std::vector<std::vector<double>> reversed(rows.rbegin(), rows.rend());
    std::vector<int> reversed_expected;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        reversed_expected.push_back(8 - *it);
    }
    EXPECT_EQ(reference_hdbscan_labels(matrix_of(reversed), 4), reversed_expected);
}

// Missing rows get -3 and take no part: the others cluster as if alone, and
// the numbering follows the matrix rows.
TEST(ReferenceHdbscanTest, MissingRowsAreSetAside) {
    const ConditionedMatrix mx =
        matrix_of({{nan, 0}, {10, 0}, {11, 0}, {0.5, nan}, {0, 0}, {1, 0}, {nan, nan}, {50, 0}});
    // 50 leaves the root at 1/39; the root then splits into the two pairs.
    EXPECT_EQ(reference_hdbscan_labels(mx, 2), (std::vector<int>{-3, 0, 0, -3, 1, 1, -3, -1}));
    // Three parameters, the missing value in the last one.
    const ConditionedMatrix three =
        matrix_of({{0, 0, 0}, {1, 0, 0}, {4, 0, nan}, {10, 0, 0}, {11, 0, 0}});
    EXPECT_EQ(reference_hdbscan_labels(three, 2), (std::vector<int>{0, 0, -3, 1, 1}));
}

// A minimum cluster size equal to the clusterable count is allowed.
TEST(ReferenceHdbscanTest, MinimumSizeMayEqualClusterableCount) {
    const ConditionedMatrix mx = matrix_of({{0, 0}, {nan, 1}, {1, 0}, {2, 0}});
    EXPECT_EQ(reference_hdbscan_labels(mx, 3), (std::vector<int>{-1, -3, -1, -1}));
}

TEST(ReferenceHdbscanTest, RefusesUnusableMinimumSize) {
    const ConditionedMatrix mx = matrix_of({{0, 0}, {nan, 1}, {1, 0}, {2, 0}});
    EXPECT_THROW(reference_hdbscan_labels(mx, 4), RunFailure);
    EXPECT_THROW(reference_hdbscan_labels(mx, 1), RunFailure);
    EXPECT_THROW(reference_hdbscan_labels(mx, 0), RunFailure);
    EXPECT_THROW(reference_hdbscan_labels(matrix_of({{1, 2}}), 1), RunFailure);
    EXPECT_THROW(reference_hdbscan_labels(matrix_of({{nan, 2}, {1, nan}}), 2), RunFailure);
    EXPECT_THROW(reference_hdbscan_labels(matrix_of({}), 2), RunFailure);
}

}  // namespace
