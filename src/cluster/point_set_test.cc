#include "cluster/point_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cluster/hdbscan.h"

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
