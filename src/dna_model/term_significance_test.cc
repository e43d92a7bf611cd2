#include "dna_model/term_significance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TermSignificanceTest, IncompleteBetaMatchesItsClosedForms) {
    for (double x : {0.01, 0.2, 0.5, 0.77, 0.99}) {
        EXPECT_NEAR(incomplete_beta(1.0, 1.0, x), x, 1e-13);
        EXPECT_NEAR(incomplete_beta(3.0, 1.0, x), x * x * x, 1e-13);
        EXPECT_NEAR(incomplete_beta(1.0, 2.5, x), 1.0 - std::pow(1.0 - x, 2.5), 1e-13);
        // I_x(a, b) = 1 - I_(1-x)(b, a)
        EXPECT_NEAR(incomplete_beta(40.0, 0.5, x), 1.0 - incomplete_beta(0.5, 40.0, 1.0 - x),
                    1e-13);
    }
    EXPECT_EQ(incomplete_beta(2.0, 3.0, 0.0), 0.0);
    EXPECT_EQ(incomplete_beta(2.0, 3.0, 1.0), 1.0);
    for (double x : {0.5, 1.0, 2.5, 7.9, 8.0, 33.3, 200.0}) {
        EXPECT_NEAR(log_gamma(x), std::lgamma(x), 1e-12 * (1.0 + std::fabs(std::lgamma(x)))) << x;
    }
}

TEST(TermSignificanceTest, FTestOfTwoParametersHasItsClosedTail) {
    // For 2 and n degrees of freedom the tail is (1 + 2F/n)^(-n/2).
    for (double f : {0.5, 3.0, 12.0}) {
        const double chi_with = 100.0;
        const std::size_t dof = 100;
        const double chi_without = chi_with + 2.0 * f * chi_with / static_cast<double>(dof);
        EXPECT_NEAR(f_test_p_value(chi_without, chi_with, 2, dof),
                    std::pow(1.0 + 2.0 * f / 100.0, -50.0), 1e-12);
    }
    // One extra parameter: F(1, n) is the square of Student's t; at n = 1e6
    // practically the normal tail, 2 (1 - Phi(sqrt F)): F = 3.8415 gives 5%.
    EXPECT_NEAR(f_test_p_value(1e6 + 3.8415, 1e6, 1, 1000000), 0.05, 1e-4);
    EXPECT_EQ(f_test_p_value(100.0, 100.0, 2, 50), 1.0);
    EXPECT_EQ(f_test_p_value(90.0, 100.0, 2, 50), 1.0);
}

}  // namespace
