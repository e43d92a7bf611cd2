// Squared distances round every square and every partial sum, in coordinate
// order, so they have the same bits on every processor. A fused multiply-add
// (which ARM's compilers like to form from `sum += diff * diff`) rounds once
// where this rounds twice; each case below is one where that changes the
// result, so the build's ban on contraction is what these tests check.
#include "cluster/distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cluster/core_distances.h"
#include "cluster/kd_tree.h"
#include "cluster/point_set.h"

namespace {

struct DistanceCase {
    std::vector<double> a;
    std::vector<double> b;
    double squared;  // worked out exactly, one rounding per operation
};

// Found by exact rational arithmetic: for each, the fused form gives the
// neighbouring double.
const DistanceCase cases[] = {
    {{0.806717, 2.893}, {0.923535, 0.900426}, 0x1.fdf3a20f7c223p+1},
    {{0.763, 2.450542}, {-1.5, -2.049146}, 0x1.95e4ce9b2360dp+4},
    {{-1.51, -1.942, 0.19}, {-2.45, 2.346, 0.941592}, 0x1.3d5df09a378cdp+4},
    {{0.13, 0.54, -0.151}, {1.21, -2.872445, -2.55}, 0x1.290fe671b2a18p+4},
    {{-1.58, 1.781084, -2.31, 0.779785},
     {0.839, 2.750764, -1.812, -1.463747},
     0x1.82584f9635d6cp+3},
    {{0.03, -0.354593, -0.471, -0.08}, {-1.69, -0.43, -1.963, 1.12}, 0x1.a8546191f1e85p+2},
};

double fused_squared_distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j) sum = std::fma(a[j] - b[j], a[j] - b[j], sum);
    return sum;
}

TEST(SquaredDistanceTest, RoundsEverySquareAndEverySum) {
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dims " << c.a.size() << ", expected " << c.squared);
        ASSERT_NE(fused_squared_distance(c.a, c.b), c.squared);
        EXPECT_EQ(squared_distance(c.a.data(), c.b.data(), c.a.size()), c.squared);
        EXPECT_EQ(squared_distance(c.b.data(), c.a.data(), c.a.size()), c.squared);
    }
}

// The neighbour search measures in vector lanes (two on ARM's NEON and x86's
// SSE2, four with AVX): one point and several copies of another, so that the
// first one's core distance is its distance to them, measured there.
TEST(SquaredDistanceTest, NeighbourSearchMeasuresTheSameBits) {
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dims " << c.a.size() << ", expected " << c.squared);
        for (std::size_t copies : {1u, 2u, 7u, 40u}) {
            PointSet points;
            points.dims = c.a.size();
            points.coords = c.a;
            for (std::size_t k = 0; k < copies; ++k)
                points.coords.insert(points.coords.end(), c.b.begin(), c.b.end());
            for (std::uint32_t i = 0; i <= copies; ++i) points.rows.push_back(i);
            KdTree tree = build_kd_tree(points, 8);
            std::vector<double> core = core_distances(tree, 2);
            for (std::size_t pos = 0; pos < tree.size(); ++pos) {
                if (tree.point[pos] == 0) {
                    EXPECT_EQ(core[pos], std::sqrt(c.squared)) << copies << " copies";
                }
            }
        }
    }
}

}  // namespace
