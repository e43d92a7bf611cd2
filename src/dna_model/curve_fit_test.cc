/*
 * Builds cell-cycle curves with known parameters, turns them into noise-free bin counts with
 * evaluate_curve, and checks what fit_curve makes of them. The shape passes through curve_theta on
 * its way into the fit and back through curve_shape on its way out, so a recovery test exercises
 * both conversions too. The debris start of 0.5 has to agree in three places: the first edge, the
 * curve and the calls to fit_curve and curve_shape. The chi-square helper is checked separately
 * against numbers worked by hand.
 */
#include "dna_model/curve_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dna_model/cycle_curve.h"

namespace {

std::vector<double> edges_over(double low, double high, std::size_t bins) {
    std::vector<double> edges;
    for (std::size_t k = 0; k <= bins; ++k)
        edges.push_back(low + (high - low) * static_cast<double>(k) / static_cast<double>(bins));
    return edges;
}

struct Case {
    const char* name;
    CurveShape truth;
    CurveTerms terms;
};

// The G2 SD follows from the other values, so cv_change is the v of the model: 0 gives both peaks
// the same CV, as in 1.97 * 0.04 = 0.0788 for the plain case.
CurveShape curve(double g1_sd, double slope, double cv_change, double debris) {
    CurveShape c;
    c.g1_events = 52000.0;
    c.g1_mean = 1.0;
    c.g1_sd = g1_sd;
    c.s_events = 32000.0;
    c.s_slope = slope;
    c.g2_events = 16000.0;
    c.g2_ratio = 1.97;
    c.g2_sd = c.g2_ratio * g1_sd * std::exp(cv_change);
    c.debris_events = debris;
    c.debris_decay = 3.0;
    c.debris_start = 0.5;
    return c;
}

// Fitted to the curve's own expected counts from a start well away from
// it, the fit finds the curve again: every parameter to a few parts in a
// million, and a chi-square of practically 0.
TEST(CurveFitTest, RecoversTheCurveFromItsOwnCounts) {
    const std::vector<double> edges = edges_over(0.5, 2.6, 160);
    for (const Case& c :
         {Case{"plain", curve(0.04, 0.0, 0.0, 0.0), {}},
          Case{"sloped S and its own G2 CV", curve(0.07, 0.25, -0.15, 0.0), {.shape = true}},
          Case{"debris", curve(0.05, -0.2, 0.1, 9000.0), {.shape = true, .debris = true}}}) {
        SCOPED_TRACE(c.name);
        // The counts stay fractional and carry no noise, so the true parameters give a chi-square
        // of 0 and the tolerances below can be tight.
        const CurveBins counts = evaluate_curve(c.truth, c.terms.debris, edges, false);
        CurveShape start = c.truth;
        start.g1_events *= 0.7;
        start.g1_mean *= 1.02;
        start.g1_sd *= 1.3;
        start.s_events *= 1.4;
        // In the plain case the slope and the G2 CV are not varied, so this flat S and the equal
        // CV below must already be the truth there.
        start.s_slope = 0.0;
        start.g2_events *= 0.6;
        start.g2_ratio = 2.0;
        start.g2_sd = start.g2_ratio * start.g1_sd;
        start.debris_events *= 0.5;
        start.debris_decay = 4.0;
        const CurveFit fit =
            fit_curve(edges, counts.total, curve_theta(start, c.terms.debris), c.terms, 0.5);
        ASSERT_TRUE(fit.usable);
        EXPECT_TRUE(fit.converged);
        EXPECT_LT(fit.chi_square, 1e-8);
        // With 160 bins the three cases leave 154, 152 and 150.
        EXPECT_EQ(fit.degrees_of_freedom, 160 - c.terms.parameters());
        const CurveShape found = curve_shape(fit.theta, c.terms.debris, 0.5);
        EXPECT_NEAR(found.g1_events, c.truth.g1_events, 1e-6 * c.truth.g1_events);
        EXPECT_NEAR(found.g1_mean, c.truth.g1_mean, 1e-7);
        EXPECT_NEAR(found.g1_sd, c.truth.g1_sd, 1e-7);
        EXPECT_NEAR(found.s_area(), c.truth.s_area(), 1e-6 * c.truth.s_events);
        EXPECT_NEAR(found.s_slope, c.truth.s_slope, 1e-6);
        EXPECT_NEAR(found.g2_events, c.truth.g2_events, 1e-6 * c.truth.g2_events);
        EXPECT_NEAR(found.g2_ratio, c.truth.g2_ratio, 1e-7);
        EXPECT_NEAR(found.g2_sd, c.truth.g2_sd, 1e-7);
        // Without the term curve_shape leaves the decay at its default of 1, not the 3 of the
        // truth, so there is nothing to compare.
        if (c.terms.debris) {
            EXPECT_NEAR(found.debris_events, c.truth.debris_events, 1e-5 * c.truth.debris_events);
            EXPECT_NEAR(found.debris_decay, c.truth.debris_decay, 1e-6);
        }
    }
}

// The parts the fit does not vary stay at their start.
TEST(CurveFitTest, KeepsTheTermsItDoesNotVary) {
    const std::vector<double> edges = edges_over(0.5, 2.6, 120);
    const CurveShape truth = curve(0.05, 0.3, 0.2, 0.0);
    const CurveBins counts = evaluate_curve(truth, false, edges, false);
    CurveShape start = truth;
    start.s_slope = 0.0;
    start.g2_sd = start.g2_ratio * start.g1_sd;
    const CurveFit fit = fit_curve(edges, counts.total, curve_theta(start, false), {}, 0.5);
    ASSERT_TRUE(fit.usable);
    const CurveShape found = curve_shape(fit.theta, false, 0.5);
    EXPECT_EQ(found.s_slope, 0.0);
    // This quotient is e^v, and v starts at 0; the tolerance allows for rounding in the product
    // and the division.
    EXPECT_NEAR(found.g2_sd / (found.g2_ratio * found.g1_sd), 1.0, 1e-15);
    EXPECT_GT(fit.chi_square, 1.0);  // the plain curve cannot follow the sloped one exactly
}

// The first bin gives (10 - 8)^2 / 8 = 0.5. The second expects 0.25 events, so its 0.0625 is
// divided by 1 instead of 0.25, and the third adds nothing.
TEST(CurveFitTest, PearsonChiSquareFloorsTheVarianceAtOne) {
    EXPECT_DOUBLE_EQ(pearson_chi_square(std::vector<double>{10.0, 0.0, 3.0},
                                        std::vector<double>{8.0, 0.25, 3.0}),
                     4.0 / 8.0 + 0.0625 / 1.0);
}

}  // namespace
