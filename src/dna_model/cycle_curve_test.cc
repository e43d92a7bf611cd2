#include "dna_model/cycle_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

std::vector<double> edges_over(double low, double high, std::size_t bins) {
    std::vector<double> edges;
    for (std::size_t k = 0; k <= bins; ++k)
        edges.push_back(low + (high - low) * static_cast<double>(k) / static_cast<double>(bins));
    return edges;
}

CurveShape sloped_curve() {
    CurveShape c;
    c.g1_events = 5000.0;
    c.g1_mean = 1.0;
    c.g1_sd = 0.05;
    c.s_events = 3000.0;
    c.s_slope = -0.3;
    c.g2_events = 1500.0;
    c.g2_ratio = 1.96;
    c.g2_sd = 0.08;
    c.debris_events = 400.0;
    c.debris_decay = 3.0;
    c.debris_start = 0.4;
    return c;
}

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Every column of the Jacobian against central differences of the totals,
// over bins that run through both peaks, S and the debris.
TEST(CycleCurveTest, JacobianMatchesDifferencesOfTheCurve) {
    const std::vector<double> edges = edges_over(0.4, 2.6, 90);
    for (bool debris : {false, true}) {
        for (double slope : {0.0, -0.3, 0.6}) {
            SCOPED_TRACE(testing::Message() << "debris " << debris << " slope " << slope);
            CurveShape c = sloped_curve();
            c.s_slope = slope;
            const std::vector<double> theta = curve_theta(c, debris);
            const CurveBins at =
                evaluate_curve(curve_shape(theta, debris, c.debris_start), debris, edges, true);
            const std::size_t last = debris ? curve_parameters : ln_debris_events;
            for (std::size_t p = 0; p < last; ++p) {
                const double step = 1e-5;
                std::vector<double> up = theta, down = theta;
                up[p] += step;
                down[p] -= step;
                const CurveBins high =
                    evaluate_curve(curve_shape(up, debris, c.debris_start), debris, edges, false);
                const CurveBins low =
                    evaluate_curve(curve_shape(down, debris, c.debris_start), debris, edges, false);
                for (std::size_t j = 0; j + 1 < edges.size(); ++j) {
                    const double numeric = (high.total[j] - low.total[j]) / (2.0 * step);
                    const double analytic = at.jacobian[j * curve_parameters + p];
                    ASSERT_NEAR(analytic, numeric, 1e-5 * (1.0 + std::fabs(numeric)))
                        << "parameter " << p << " bin " << j;
                }
            }
        }
    }
}

// Over a range that holds all of it, each component's bins add up to its
// area: the Gaussians' areas, S's area after broadening, the debris area.
TEST(CycleCurveTest, ComponentsAddUpToTheirAreas) {
    const CurveShape c = sloped_curve();
    const CurveBins bins = evaluate_curve(c, true, edges_over(0.4, 4.0, 300), false);
    EXPECT_NEAR(sum(bins.g1), c.g1_events, 1e-9 * c.g1_events);
    EXPECT_NEAR(sum(bins.g2m), c.g2_events, 1e-9 * c.g2_events);
    EXPECT_NEAR(sum(bins.s), c.s_area(), 1e-9 * c.s_events);
    EXPECT_NE(c.s_area(), c.s_events);  // the sloped S moved a little area
    EXPECT_NEAR(sum(bins.debris), c.debris_events * (1.0 - std::exp(-c.debris_decay * 3.6)),
                1e-9 * c.debris_events);
    for (std::size_t j = 0; j < bins.total.size(); ++j) {
        EXPECT_DOUBLE_EQ(bins.total[j], bins.g1[j] + bins.s[j] + bins.g2m[j] + bins.debris[j]);
    }
}

// Between the peaks, far from both ends' spread, S is the straight line from
// its level at G1 to its level at G2.
TEST(CycleCurveTest, SRunsStraightBetweenThePeaks) {
    CurveShape c = sloped_curve();
    c.g1_sd = 0.02;
    c.g2_sd = 0.04;
    const double m2 = c.g2_mean();
    const double mean_level = c.s_events / (m2 - c.g1_mean);
    for (double x : {1.3, 1.5, 1.7}) {
        const double width = 1e-4;
        const std::vector<double> edges = {x - width / 2.0, x + width / 2.0};
        const double level = evaluate_curve(c, false, edges, false).s[0] / width;
        const double expected =
            mean_level * (1.0 + c.s_slope * (2.0 * (x - c.g1_mean) / (m2 - c.g1_mean) - 1.0));
        EXPECT_NEAR(level, expected, 1e-6 * mean_level) << x;
    }
}

TEST(CycleCurveTest, ThetaRoundTripsTheShape) {
    const CurveShape c = sloped_curve();
    const CurveShape back = curve_shape(curve_theta(c, true), true, c.debris_start);
    EXPECT_NEAR(back.g1_events, c.g1_events, 1e-9 * c.g1_events);
    EXPECT_NEAR(back.g1_sd, c.g1_sd, 1e-14);
    EXPECT_NEAR(back.s_slope, c.s_slope, 1e-14);
    EXPECT_NEAR(back.g2_ratio, c.g2_ratio, 1e-14);
    EXPECT_NEAR(back.g2_sd, c.g2_sd, 1e-14);
    EXPECT_NEAR(back.debris_decay, c.debris_decay, 1e-13);
    // Without debris the debris parameters stay out of the shape.
    EXPECT_EQ(curve_shape(curve_theta(c, false), false, 0.4).debris_events, 0.0);
}

}  // namespace
