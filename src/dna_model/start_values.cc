/*
 * Builds the first parameter vector for the curve fit. The positions and widths come straight from
 * the guessed peaks; with those fixed, the curve is linear in its three areas, so one 3 by 3
 * system gives them without iteration. curve_theta then turns the finished shape into the vector.
 */
#include "dna_model/start_values.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dna_model/cycle_curve.h"
#include "dna_model/eigen_fixed_order.h"

std::vector<double> start_theta(const PeakGuess& peaks, double scale, std::span<const double> edges,
                                std::span<const double> counts) {
    CurveShape shape;
    shape.g1_mean = peaks.g1_mean / scale;
    shape.g1_sd = peaks.g1_sd / scale;
    shape.g2_ratio = std::clamp(peaks.g2_mean / peaks.g1_mean, 1.7, 2.3);
    shape.g2_sd = shape.g1_sd * shape.g2_ratio;
    shape.s_slope = 0.0;
    // With unit areas the solution of the system below is the areas themselves.
    shape.g1_events = shape.s_events = shape.g2_events = 1.0;
    const CurveBins unit = evaluate_curve(shape, false, edges, false);

    double events = 0.0;
    for (double c : counts) events += c;
    // Normal equations of the weighted fit of the three unit shapes.
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Vector3d right = Eigen::Vector3d::Zero();
    for (std::size_t j = 0; j < counts.size(); ++j) {
        // The variance of a count is about the count; the floor of 1 keeps empty bins from
        // dividing by zero.
        const double w = 1.0 / std::max(counts[j], 1.0);
        const std::array<double, 3> f = {unit.g1[j], unit.s[j], unit.g2m[j]};
        for (int a = 0; a < 3; ++a) {
            right[a] += w * f[static_cast<std::size_t>(a)] * counts[j];
            for (int b = 0; b < 3; ++b)
                normal(a, b) += w * f[static_cast<std::size_t>(a)] * f[static_cast<std::size_t>(b)];
        }
    }
    const Eigen::Vector3d areas = normal.ldlt().solve(right);
    // Replaces negative, tiny or non-finite solutions, as from overlapping shapes: with 10000
    // events no area starts below 100.
    const double least = 0.01 * std::max(events, 1.0);
    auto area = [&](int k) { return std::isfinite(areas[k]) ? std::max(areas[k], least) : least; };
    shape.g1_events = area(0);
    shape.s_events = area(1);
    shape.g2_events = area(2);
    return curve_theta(shape, false);
}
