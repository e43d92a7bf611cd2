#include "dna_model/exact_math.h"

#include <cmath>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// ln 2 split so that k * ln2_high is exact for |k| < 2^11.
constexpr double ln2_high = 0x1.62e42fee00000p-1;
constexpr double ln2_low = 0x1.a39ef35793c76p-33;
constexpr double inverse_ln2 = 0x1.71547652b82fep0;
constexpr double inverse_sqrt_pi = 0x1.20dd750429b6dp-1;      // 1 / sqrt(pi)
constexpr double inverse_sqrt_two = 0x1.6a09e667f3bcdp-1;     // 1 / sqrt(2)
constexpr double inverse_sqrt_two_pi = 0x1.9884533d43651p-2;  // 1 / sqrt(2 pi)

// erfc(x) for x >= 0. Below 2.5 through erf's series of positive terms,
// erf(x) = 2/sqrt(pi) e^(-x^2) sum_n (2x^2)^n x / (1 3 5 ... (2n+1)), which
// has no cancellation; above it through the continued fraction
// erfc(x) = e^(-x^2)/sqrt(pi) / (x + (1/2)/(x + 1/(x + (3/2)/(x + ...)))),
// evaluated from a fixed depth that suffices at 2.5.
double erfc_of_nonnegative(double x) {
    if (x > 27.5) return 0.0;
    const double x2 = x * x;
    if (x < 2.5) {
        const double ratio = 2.0 * x2;
        double term = x;
        double sum = x;
        for (int n = 1; n < 200; ++n) {
            term *= ratio / static_cast<double>(2 * n + 1);
            sum += term;
            if (term < sum * 0x1p-60) break;
        }
        return 1.0 - 2.0 * inverse_sqrt_pi * exact_exp(-x2) * sum;
    }
    // Fewer levels serve larger x: the fraction converges faster there.
    const int depth = x < 4.0 ? 110 : x < 8.0 ? 50 : 20;
    double f = x;
    for (int k = depth; k >= 1; --k) f = x + (0.5 * static_cast<double>(k)) / f;
    return inverse_sqrt_pi * exact_exp(-x2) / f;
}

}  // namespace

double exact_exp(double x) {
    if (x != x) return not_a_number;
    if (x > 709.782712893384) return infinity;
    if (x < -745.2) return 0.0;
    const double k = std::floor(x * inverse_ln2 + 0.5);
    const double r = (x - k * ln2_high) - k * ln2_low;  // |r| <= ln(2)/2 and a little
    // Taylor polynomial of degree 13 by Horner's rule: r^14/14! < 2e-18 here.
    double p = 1.0 / 6227020800.0;  // 1/13!
    constexpr double inverse_factorials[] = {1.0 / 479001600.0,
                                             1.0 / 39916800.0,
                                             1.0 / 3628800.0,
                                             1.0 / 362880.0,
                                             1.0 / 40320.0,
                                             1.0 / 5040.0,
                                             1.0 / 720.0,
                                             1.0 / 120.0,
                                             1.0 / 24.0,
                                             1.0 / 6.0,
                                             0.5,
                                             1.0,
                                             1.0};
    for (double c : inverse_factorials) p = p * r + c;
    return std::ldexp(p, static_cast<int>(k));
}

double exact_log(double x) {
    if (x != x || x < 0.0) return not_a_number;
    if (x == 0.0) return -infinity;
    if (x == infinity) return infinity;
    int e = 0;
    double m = std::frexp(x, &e);  // x = m 2^e, 0.5 <= m < 1
    if (m < inverse_sqrt_two) {
        m *= 2.0;
        --e;
    }
    // ln m = 2 atanh(s), s = (m - 1)/(m + 1), |s| < 0.172: the series in s^2
    // converges by a factor 0.03 per term.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double sum = 0.0;
    for (int k = 12; k >= 1; --k) sum = (sum + 1.0 / static_cast<double>(2 * k + 1)) * s2;
    const double ln_m = 2.0 * s + 2.0 * s * sum;
    const double exponent = static_cast<double>(e);
    return exponent * ln2_high + (exponent * ln2_low + ln_m);
}

double exact_tanh(double x) {
    if (x != x) return not_a_number;
    if (x > 20.0) return 1.0;
    if (x < -20.0) return -1.0;
    if (std::fabs(x) < 0x1p-10) {
        // x - x^3/3 + 2x^5/15: the rest is below 1e-19 of x here.
        const double x2 = x * x;
        return x * (1.0 + x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0)));
    }
    const double e = exact_exp(2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

double normal_density(double z) {
    if (!(std::fabs(z) < 40.0)) return z != z ? not_a_number : 0.0;
    return inverse_sqrt_two_pi * exact_exp(-0.5 * z * z);
}

double normal_cdf(double z) {
    if (z != z) return not_a_number;
    const double x = -z * inverse_sqrt_two;
    return x >= 0.0 ? 0.5 * erfc_of_nonnegative(x) : 1.0 - 0.5 * erfc_of_nonnegative(-x);
}
