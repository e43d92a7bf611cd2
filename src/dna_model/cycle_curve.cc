#include "dna_model/cycle_curve.h"

#include <cmath>

#include "dna_model/exact_math.h"

namespace {

// What a Gaussian end of the curve contributes at one edge e, with
// z = (e - mean) / sd: the Gaussian's distribution function and density,
// z times the density, and the integrals of a ramp broadened by it,
// I1 = int Phi and I2 = int I1 (d I1 / d sd = density, d I2 / d sd = sd Phi).
struct EdgeTerms {
    double cdf = 0.0, density = 0.0, z_density = 0.0, ramp1 = 0.0, ramp2 = 0.0;
};

EdgeTerms edge_terms(double edge, double mean, double sd) {
    EdgeTerms t;
    const double z = (edge - mean) / sd;
    t.cdf = normal_cdf(z);
    t.density = normal_density(z);
    t.z_density = z * t.density;
    t.ramp1 = sd * (z * t.cdf + t.density);
    t.ramp2 = sd * sd * (0.5 * (z * z + 1.0) * t.cdf + 0.5 * z * t.density);
    return t;
}

EdgeTerms difference(const EdgeTerms& high, const EdgeTerms& low) {
    return {high.cdf - low.cdf, high.density - low.density, high.z_density - low.z_density,
            high.ramp1 - low.ramp1, high.ramp2 - low.ramp2};
}

}  // namespace

double CurveShape::s_area() const {
    // Each broadened ramp of slope g gains g sd^2 / 2: the rise and the fall
    // differ in spread, which moves a little area when S is sloped.
    const double span = g2_mean() - g1_mean;
    const double gamma = 2.0 * s_events * s_slope / (span * span);
    return s_events + 0.5 * gamma * (g1_sd * g1_sd - g2_sd * g2_sd);
}

CurveShape curve_shape(std::span<const double> theta, bool with_debris, double debris_start) {
    CurveShape c;
    c.g1_events = exact_exp(theta[ln_g1_events]);
    c.g1_mean = exact_exp(theta[ln_g1_mean]);
    c.g1_sd = exact_exp(theta[ln_g1_sd]);
    c.s_events = exact_exp(theta[ln_s_events]);
    c.s_slope = exact_tanh(theta[s_slope_theta]);
    c.g2_events = exact_exp(theta[ln_g2_events]);
    c.g2_ratio = 2.0 + ratio_reach * exact_tanh(theta[g2_ratio_theta]);
    c.g2_sd = c.g2_ratio * c.g1_sd * exact_exp(theta[g2_cv_theta]);
    c.debris_start = debris_start;
    if (with_debris) {
        c.debris_events = exact_exp(theta[ln_debris_events]);
        c.debris_decay = exact_exp(theta[ln_debris_decay]);
    }
    return c;
}

std::vector<double> curve_theta(const CurveShape& c, bool with_debris) {
    // atanh(y) = ln((1 + y) / (1 - y)) / 2, the inverse of the bounded terms.
    auto inverse_tanh = [](double y) { return 0.5 * exact_log((1.0 + y) / (1.0 - y)); };
    std::vector<double> theta(curve_parameters, 0.0);
    theta[ln_g1_events] = exact_log(c.g1_events);
    theta[ln_g1_mean] = exact_log(c.g1_mean);
    theta[ln_g1_sd] = exact_log(c.g1_sd);
    theta[ln_s_events] = exact_log(c.s_events);
    theta[s_slope_theta] = inverse_tanh(c.s_slope);
    theta[ln_g2_events] = exact_log(c.g2_events);
    theta[g2_ratio_theta] = inverse_tanh((c.g2_ratio - 2.0) / ratio_reach);
    theta[g2_cv_theta] = exact_log(c.g2_sd / (c.g2_ratio * c.g1_sd));
    if (with_debris) {
        theta[ln_debris_events] = exact_log(c.debris_events);
        theta[ln_debris_decay] = exact_log(c.debris_decay);
    }
    return theta;
}

CurveBins evaluate_curve(const CurveShape& c, bool debris, std::span<const double> edges,
                         bool derivatives) {
    const std::size_t bins = edges.size() < 2 ? 0 : edges.size() - 1;
    CurveBins out;
    out.g1.resize(bins);
    out.s.resize(bins);
    out.g2m.resize(bins);
    out.debris.assign(bins, 0.0);
    out.total.resize(bins);
    if (derivatives) out.jacobian.assign(bins * curve_parameters, 0.0);
    if (bins == 0) return out;

    const double m1 = c.g1_mean, s1 = c.g1_sd, m2 = c.g2_mean(), s2 = c.g2_sd;
    const double span = m2 - m1;
    const double beta = c.s_slope;
    const double h = c.s_events / span;          // mean S level
    const double alpha = h * (1.0 - beta);       // S level at m1
    const double c2 = h * (1.0 + beta);          // S level at m2
    const double gamma = 2.0 * h * beta / span;  // S slope per unit of DNA
    // d r / d theta = reach (1 - tanh^2), tanh being (r - 2) / reach.
    const double ratio_tanh = (c.g2_ratio - 2.0) / ratio_reach;
    const double ratio_slope = ratio_reach * (1.0 - ratio_tanh * ratio_tanh);
    const double x0 = c.debris_start;

    EdgeTerms low1 = edge_terms(edges[0], m1, s1);
    EdgeTerms low2 = edge_terms(edges[0], m2, s2);
    double low_exp = debris ? exact_exp(-c.debris_decay * (edges[0] - x0)) : 0.0;
    for (std::size_t j = 0; j < bins; ++j) {
        const EdgeTerms high1 = edge_terms(edges[j + 1], m1, s1);
        const EdgeTerms high2 = edge_terms(edges[j + 1], m2, s2);
        const EdgeTerms d1 = difference(high1, low1);
        const EdgeTerms d2 = difference(high2, low2);
        const double high_exp = debris ? exact_exp(-c.debris_decay * (edges[j + 1] - x0)) : 0.0;

        out.g1[j] = c.g1_events * d1.cdf;
        out.g2m[j] = c.g2_events * d2.cdf;
        out.s[j] = alpha * d1.ramp1 + gamma * d1.ramp2 - c2 * d2.ramp1 - gamma * d2.ramp2;
        if (debris) out.debris[j] = c.debris_events * (low_exp - high_exp);
        out.total[j] = out.g1[j] + out.s[j] + out.g2m[j] + out.debris[j];
        low1 = high1;
        low2 = high2;

        if (derivatives) {
            double* row = &out.jacobian[j * curve_parameters];
            const double g1_m = -(c.g1_events / s1) * d1.density;
            const double g1_s = -(c.g1_events / s1) * d1.z_density;
            const double g2_m = -(c.g2_events / s2) * d2.density;
            const double g2_s = -(c.g2_events / s2) * d2.z_density;
            // S through its levels and slope at fixed ends, then through
            // where its ends stand and how broad they are.
            const double by_alpha = d1.ramp1;
            const double by_gamma = d1.ramp2 - d2.ramp2;
            const double by_c2 = -d2.ramp1;
            const double through_span =
                (by_alpha * alpha + by_c2 * c2 + by_gamma * 2.0 * gamma) / span;
            const double s_m1 = -alpha * d1.cdf - gamma * d1.ramp1 + through_span;
            const double s_m2 = c2 * d2.cdf + gamma * d2.ramp1 - through_span;
            const double s_s1 = alpha * d1.density + gamma * s1 * d1.cdf;
            const double s_s2 = -(c2 * d2.density + gamma * s2 * d2.cdf);
            const double s_events = (by_alpha * (1.0 - beta) + by_c2 * (1.0 + beta)) / span +
                                    by_gamma * 2.0 * beta / (span * span);
            const double s_beta = h * (by_c2 - by_alpha) + by_gamma * 2.0 * h / span;
            // s2 = r s1 e^v moves with s1, r and v alike; m2 = r m1 with m1 and r.
            const double by_s2 = (g2_s + s_s2) * s2;
            row[ln_g1_events] = out.g1[j];
            row[ln_g1_mean] = (g1_m + s_m1) * m1 + (g2_m + s_m2) * m2;
            row[ln_g1_sd] = (g1_s + s_s1) * s1 + by_s2;
            row[ln_s_events] = s_events * c.s_events;
            row[s_slope_theta] = s_beta * (1.0 - beta * beta);
            row[ln_g2_events] = out.g2m[j];
            row[g2_ratio_theta] = ((g2_m + s_m2) * m1 + by_s2 / c.g2_ratio) * ratio_slope;
            row[g2_cv_theta] = by_s2;
            if (debris) {
                const double low_x = edges[j] - x0;
                const double high_x = edges[j + 1] - x0;
                row[ln_debris_events] = out.debris[j];
                row[ln_debris_decay] =
                    c.debris_events * (high_x * high_exp - low_x * low_exp) * c.debris_decay;
            }
        }
        low_exp = high_exp;
    }
    return out;
}
