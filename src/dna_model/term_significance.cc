/*
 * Computes the p-value of an F-test from basic pieces. f_test_p_value turns the two chi-squares
 * into F and then into an argument of incomplete_beta, which multiplies a front factor built from
 * log_gamma by a continued fraction. Exponentials and logarithms come from exact_math.h, so the
 * p-value does not depend on the C library's versions of them.
 */
#include "dna_model/term_significance.h"

#include <cmath>

#include "dna_model/exact_math.h"

namespace {

// The continued fraction of I_x(a, b) (modified Lentz), which converges fast
// for x < (a + 1) / (a + b + 2).
double beta_fraction(double a, double b, double x) {
    // Stands in for a vanishing numerator or denominator, so that the reciprocals stay finite.
    constexpr double tiny = 1e-300;
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double h = d;
    // Each round applies two terms of the fraction, the even and then the odd one, and stops once
    // the odd one no longer changes h.
    for (int m = 1; m <= 500; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-15) break;
    }
    return h;
}

}  // namespace

double log_gamma(double x) {
    // Up to 10 by the recurrence Gamma(x + 1) = x Gamma(x), then Stirling's
    // series to its term in x^-13, whose remainder is below 1e-16 there.
    double shift = 0.0;
    // For x = 8 this subtracts ln 8 and ln 9 and evaluates the series at 10.
    while (x < 10.0) {
        shift -= exact_log(x);
        x += 1.0;
    }
    const double inverse = 1.0 / x;
    const double i2 = inverse * inverse;
    const double series =
        inverse * (1.0 / 12.0 +
                   i2 * (-1.0 / 360.0 +
                         i2 * (1.0 / 1260.0 +
                               i2 * (-1.0 / 1680.0 + i2 * (1.0 / 1188.0 + i2 * (-691.0 / 360360.0 +
                                                                                i2 / 156.0))))));
    constexpr double half_log_two_pi = 0.91893853320467274178;
    return shift + (x - 0.5) * exact_log(x) - x + half_log_two_pi + series;
}

double incomplete_beta(double a, double b, double x) {
    if (!(x > 0.0)) return 0.0;
    if (!(x < 1.0)) return 1.0;
    // Summed as logarithms, since Gamma itself overflows a double above about 171.
    const double front = exact_exp(log_gamma(a + b) - log_gamma(a) - log_gamma(b) +
                                   a * exact_log(x) + b * exact_log(1.0 - x));
    // Otherwise the mirrored form is used, whose fraction converges fast: for a = 40, b = 0.5 the
    // switch is at 41 / 42.5, about 0.965.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
    return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

double f_test_p_value(double chi_square_without, double chi_square_with, std::size_t extra,
                      std::size_t dof_with) {
    // Written negated so that a NaN chi-square also counts as no improvement.
    if (extra == 0 || dof_with == 0 || !(chi_square_with < chi_square_without)) return 1.0;
    if (!(chi_square_with > 0.0)) return 0.0;
    const double d1 = static_cast<double>(extra);
    const double d2 = static_cast<double>(dof_with);
    const double f = ((chi_square_without - chi_square_with) / d1) / (chi_square_with / d2);
    // This is the upper tail directly, without a subtraction from 1 here: 2 extra parameters, 100
    // degrees of freedom and F = 3 give I_x(50, 1) at x = 100 / 106, about 0.054.
    return incomplete_beta(0.5 * d2, 0.5 * d1, d2 / (d2 + d1 * f));
}
