#include "cluster/point_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cluster/hdbscan.h"
#include "parallel/thread_limit.h"
#include "random_matrices.h"
#include "run_failure.h"

namespace {

ConditionedMatrix matrix_of(std::size_t cols, std::vector<double> values) {
    ConditionedMatrix m;
    m.cols = cols;
    m.rows = values.size() / cols;
    m.values = std::move(values);
    return m;
}

TEST(PointSetTest, KeepsRowsWithoutMissingValuesInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PointSet p = clusterable_points(matrix_of(2, {1, 2, nan, 3, 4, 5, 6, nan, 7, 8}));
    EXPECT_EQ(p.rows, (std::vector<std::uint32_t>{0, 2, 4}));
    EXPECT_EQ(p.coords, (std::vector<double>{1, 2, 4, 5, 7, 8}));
}

// Taking the matrix over gives the very points and labels that reading it
// gives, for matrices with missing values anywhere, and leaves it empty.
TEST(PointSetTest, TakingTheMatrixOverGivesTheSamePointsAndLabels) {
    for (std::size_t index = 0; index < testing_support::case_count; index += 7) {
        const testing_support::RandomCase c = testing_support::make_case(index);
        SCOPED_TRACE(testing_support::describe(c));
        const PointSet read = clusterable_points(c.matrix);
        ConditionedMatrix taken = c.matrix;
        const PointSet moved = clusterable_points(std::move(taken));
        EXPECT_EQ(moved.rows, read.rows);
        EXPECT_EQ(moved.coords, read.coords);
        EXPECT_EQ(moved.dims, read.dims);
        EXPECT_TRUE(taken.values.empty());

        std::vector<int> expected, labels;
        try {
            expected = hdbscan_labels(c.matrix, c.m);
        } catch (const RunFailure&) {
            EXPECT_THROW(hdbscan_labels(ConditionedMatrix(c.matrix), c.m), RunFailure);
            continue;
        }
        EXPECT_EQ(hdbscan_labels(ConditionedMatrix(c.matrix), c.m), expected);
    }
}

// Rows over many blocks, taken side by side on several threads: the same
// points in row order as one pass would keep, also when scaled down.
TEST(PointSetTest, ManyRowsKeepTheirOrderOnEveryThreadCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double scale : {1.0, 0x1p700}) {
        std::vector<double> values;
        std::vector<std::uint32_t> rows;
        std::vector<double> coords;
        for (std::uint32_t i = 0; i < 100000; ++i) {
            const bool missing = i % 7 == 3 || i % 50000 == 1;
            const double a = scale * static_cast<double>(i % 113), b = missing ? nan : -0.5 * i;
            values.push_back(a);
            values.push_back(b);
            if (missing) continue;
            rows.push_back(i);
            coords.push_back(a);
            coords.push_back(b);
        }
        if (scale > 1.0) {
            int exponent = 0;
            std::frexp(scale * 112.0, &exponent);
            for (double& x : coords) x = std::ldexp(x, 500 - exponent);
        }
        const ConditionedMatrix matrix = matrix_of(2, values);
        for (const std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
            const PointSet p =
                with_thread_limit(threads, [&] { return clusterable_points(matrix); });
            EXPECT_EQ(p.rows, rows) << threads << " threads";
            EXPECT_EQ(p.coords, coords) << threads << " threads";
        }
    }
}

// A column that is only centred can hold values near 1e284 (a huge constant
// with rounding noise). Their squared distances overflow, which once left the
// spanning tree without a finite edge to join; the labels must be those of
// the same geometry at an ordinary scale.
TEST(PointSetTest, HugeCoordinatesClusterLikeTheSameShapeScaledDown) {
    std::vector<double> ordinary;
    for (int i = 0; i < 40; ++i) {
        ordinary.push_back(i % 2 == 0 ? -1.0 : 1.0);
        ordinary.push_back(0.01 * (i % 7));
    }
    std::vector<double> huge = ordinary;
    for (double& x : huge) x = std::ldexp(x, 944);
    const std::vector<int> expected = hdbscan_labels(matrix_of(2, ordinary), 8);
    EXPECT_EQ(hdbscan_labels(matrix_of(2, huge), 8), expected);
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0), 0);
}

}  // namespace
