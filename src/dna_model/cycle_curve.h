// The cell-cycle model over a DNA axis, in the form the fit varies it.
//
// The events of each component in a bin are the exact integral of its
// density over the bin:
//   G1   a Gaussian of area A1, mean m1, SD s1;
//   G2M  a Gaussian of area A2, mean m2 = r m1 (r, the G2/G1 ratio, kept
//        within 2 -+ ratio_reach), SD s2 = r s1 e^v: v = 0 gives both peaks
//        the same CV;
//   S    a first-order polynomial of area AS from m1 to m2, its level at m2
//        over that at m1 being (1 + c)/(1 - c) with -1 < c < 1, broadened by
//        the Gaussian spread of the DNA measurement: the rise at m1 by s1 and
//        the fall at m2 by s2, the spread of the cells at each end of S. That
//        has a closed form, and the S of the Dean-Jett-Fox family of models
//        (a polynomial from the G1 to the G2 mean, broadened by the
//        measurement);
//   debris  A_d k e^(-k (x - x0)) above the histogram's low end x0, optional.
// The fit varies unconstrained parameters theta: logarithms of the areas,
// m1, s1 and k, v itself, inverse tanh terms for c and r, so that every
// vector of numbers is a valid curve.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

enum CurveParameter : std::size_t {
    ln_g1_events,
    ln_g1_mean,
    ln_g1_sd,
    ln_s_events,
    s_slope_theta,
    ln_g2_events,
    g2_ratio_theta,
    g2_cv_theta,
    ln_debris_events,
    ln_debris_decay,
    curve_parameters,
};

// The G2/G1 ratio's range: 2 - ratio_reach to 2 + ratio_reach.
inline constexpr double ratio_reach = 0.35;

// The curve in its natural terms.
struct CurveShape {
    double g1_events = 0.0, g1_mean = 0.0, g1_sd = 0.0;
    double s_events = 0.0, s_slope = 0.0;
    double g2_events = 0.0, g2_ratio = 2.0, g2_sd = 0.0;  // g2_sd = g2_ratio g1_sd e^v
    double debris_events = 0.0, debris_decay = 1.0, debris_start = 0.0;

    double g2_mean() const { return g2_ratio * g1_mean; }
    // The S component's whole area after the broadening (the rise and fall
    // differ in spread, which moves a little area when S is sloped).
    double s_area() const;
};

// theta (curve_parameters values) into the curve; debris_start is x0. The
// debris values are read only when `with_debris`.
CurveShape curve_shape(std::span<const double> theta, bool with_debris, double debris_start);
// The theta of a curve; without debris, the debris values 0.
std::vector<double> curve_theta(const CurveShape& shape, bool with_debris);

// Events per bin of each component, bins between consecutive `edges`.
struct CurveBins {
    std::vector<double> g1, s, g2m, debris;
    std::vector<double> total;
    // d total[j] / d theta[p] at jacobian[j * curve_parameters + p], when
    // asked for (the debris columns 0 without debris).
    std::vector<double> jacobian;
};

// Evaluates `shape` (with its debris term when `with_debris`) over the bins;
// with `derivatives`, also the Jacobian of the totals by the theta of
// curve_theta(shape, with_debris).
CurveBins evaluate_curve(const CurveShape& shape, bool with_debris, std::span<const double> edges,
                         bool derivatives);
