// The least-squares fit of the cell-cycle curve (cycle_curve.h) to a
// histogram, by Eigen's Levenberg-Marquardt solver.
//
// Weights are Pearson's: each bin's residual is divided by the square root of
// the events the model expects there (at least one), so the fit minimises
// Pearson's chi-square. The expected events come from the previous fit and
// are renewed until they settle, no bin's expectation moving by a thousandth
// of its standard deviation (at most fit_rounds fits; the first fit weighs by
// the counts themselves, as the start may be far off). The fixed
// point of these rounds is the Poisson maximum-likelihood fit, which, unlike
// weights from the observed counts (Neyman's chi-square), has no bias toward
// the bins that happened to hold few events.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

inline constexpr std::size_t fit_rounds = 8;
// The solver's cap of model evaluations in one round.
inline constexpr std::size_t fit_round_evaluations = 400;

// Which parts of the curve the fit varies: always the three areas, the G1
// mean and SD and the G2/G1 ratio; the others keep their start (a flat S,
// the same CV for both peaks, no debris) unless named here.
struct CurveTerms {
    bool shape = false;   // the S slope, and the G2 CV apart from the G1 CV (2)
    bool debris = false;  // the debris term's area and decay (2)

    std::size_t parameters() const { return 6 + (shape ? 2 : 0) + (debris ? 2 : 0); }
};

struct CurveFit {
    std::vector<double> theta;  // all curve_parameters values
    CurveTerms terms;
    double chi_square = 0.0;  // Pearson's, of the final curve
    std::size_t degrees_of_freedom = 0;
    bool converged = false;
    bool usable = false;  // finite parameters and chi-square
    std::size_t evaluations = 0;
};

// Fits the `terms` of the curve from `start` (curve_parameters values) to
// `counts` over the bins between consecutive `edges`. debris_start as for
// curve_shape.
CurveFit fit_curve(std::span<const double> edges, std::span<const double> counts,
                   std::span<const double> start, const CurveTerms& terms, double debris_start);

// Pearson's chi-square of `expected` against `counts` (variances of at least one).
double pearson_chi_square(std::span<const double> counts, std::span<const double> expected);
