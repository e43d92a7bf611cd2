// Whether an optional part of the model earns its extra parameters.
#pragma once

#include <cstddef>

// A fit with more parameters is kept when the F-test gives a p-value below
// this: the chance that as many parameters with nothing real to fit would
// lower the chi-square as much.
inline constexpr double extra_terms_significance = 0.01;

// The p-value of the F-test of nested least-squares fits, the larger one
// having `extra` more parameters and `dof_with` degrees of freedom:
// F = ((chi2_without - chi2_with) / extra) / (chi2_with / dof_with) against
// the F distribution of extra and dof_with degrees of freedom. 1 when the
// extra parameters do not lower the chi-square.
double f_test_p_value(double chi_square_without, double chi_square_with, std::size_t extra,
                      std::size_t dof_with);

// The regularised incomplete beta function I_x(a, b), for 0 <= x <= 1 and
// a, b > 0 (through its continued fraction).
double incomplete_beta(double a, double b, double x);

// ln Gamma(x) for x > 0.
double log_gamma(double x);
