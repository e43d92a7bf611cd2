/*
 * Checks the functions of exact_math.h in two ways. Sweeps compare them with the C library over
 * nearly their whole range, with bounds relative to the expected value where that gets tiny and
 * absolute ones where it passes through or stays near zero. Single points then pin exact results
 * at the ends and for invalid input.
 */
#include "dna_model/exact_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Against the C library's functions, which are accurate to about one unit in
// the last place: these must be within a few.
TEST(ExactMathTest, AgreesWithTheLibraryFunctions) {
    for (double x = -700.0; x < 700.0; x += 0.3707) {
        ASSERT_NEAR(exact_exp(x), std::exp(x), 4e-16 * std::exp(x)) << x;
    }
    for (double x = 1e-300; x < 1e300; x *= 3.17) {
        ASSERT_NEAR(exact_log(x), std::log(x), 4e-16 * std::fabs(std::log(x)) + 1e-300) << x;
    }
    // Near 1 the logarithm goes to zero, where a relative bound would shrink to nothing, so this
    // sweep uses an absolute one.
    for (double x = 0.5; x < 2.0; x += 0.001234) ASSERT_NEAR(exact_log(x), std::log(x), 3e-16) << x;
    for (double x = -25.0; x < 25.0; x += 0.01337)
        ASSERT_NEAR(exact_tanh(x), std::tanh(x), 5e-16) << x;
    for (double z = -37.0; z < 9.0; z += 0.00731) {
        const double expected = 0.5 * std::erfc(-z / std::sqrt(2.0));
        // The bound scales with the result because at z = -37 it is near 1e-300, where an absolute
        // bound would accept 0.
        ASSERT_NEAR(normal_cdf(z), expected, 1e-11 * expected) << z;
        ASSERT_NEAR(normal_density(z), std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi),
                    1e-15 * std::exp(-0.5 * z * z) + 1e-300)
            << z;
    }
}

TEST(ExactMathTest, EndsAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(exact_exp(0.0), 1.0);
    EXPECT_EQ(exact_exp(1000.0), inf);
    EXPECT_EQ(exact_exp(-1000.0), 0.0);
    EXPECT_TRUE(std::isnan(exact_exp(nan)));
    EXPECT_EQ(exact_log(1.0), 0.0);
    EXPECT_EQ(exact_log(0.0), -inf);
    EXPECT_TRUE(std::isnan(exact_log(-1.0)));
    EXPECT_EQ(exact_tanh(30.0), 1.0);
    EXPECT_EQ(exact_tanh(-30.0), -1.0);
    // The true value, about 1e-350, lies below the smallest double.
    EXPECT_EQ(normal_cdf(-40.0), 0.0);
    EXPECT_EQ(normal_cdf(40.0), 1.0);
    EXPECT_EQ(normal_cdf(0.0), 0.5);
    EXPECT_EQ(normal_density(50.0), 0.0);
    // The distribution function never runs backwards, also where its two
    // methods of evaluation meet.
    double last = 0.0;
    for (double z = -10.0; z < 10.0; z += 1e-3) {
        const double p = normal_cdf(z);
        ASSERT_GE(p, last) << z;
        last = p;
    }
}

}  // namespace
