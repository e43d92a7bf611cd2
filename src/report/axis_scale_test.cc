#include "report/axis_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr Transform linear_scale = identity_transform;
constexpr Transform log_scale = log_transform;

TEST(AxisScaleTest, LinearStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double low, high, step;
    };
    const std::vector<Case> cases = {
        {0, 118000, 20000},                // 5.9 steps
        {0, 1, 0.2},                       // 5
        {0, 7, 2},                         // 3.5 beats 7
        {0, 1000, 200},      {40, 60, 5},  // 4
        {-3, 3, 1},                        // 6
        {0, 0.03, 0.005},                  // 6
        {0, 1.05e6, 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << " to " << c.high);
        EXPECT_DOUBLE_EQ(linear_tick_step(c.low, c.high), c.step);
    }
}

std::vector<std::string> labels_of(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks) {
        if (!t.labelled) continue;
        labels.push_back(t.power ? t.label + "^" + std::to_string(*t.power) : t.label);
    }
    return labels;
}

TEST(AxisScaleTest, TicksAndTheirLabels) {
    struct Case {
        const char* what;
        AxisScale scale;
        std::vector<std::string> labels;
        std::size_t ticks;  // labelled and unlabelled
    };
    const std::vector<Case> cases = {
        {"DNA from zero",
         {linear_scale, 0, 118000},
         {"0", "20,000", "40,000", "60,000", "80,000", "100,000"},
         6},
        {"fractions", {linear_scale, -0.1, 1.05}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}, 6},
        {"negative values",
         {linear_scale, -250, 40},
         {"-250", "-200", "-150", "-100", "-50", "0"},
         6},
        // 2 to 20,000: powers 10^1 to 10^4 labelled, 2..9 times each in range unlabelled:
        // 2..9 (8), 10..90 (9), 100..900 (9), 1000..9000 (9), 10000 and 20000.
        {"four decades",
         {log_scale, std::log(2.0), std::log(20000.0)},
         {"10^1", "10^2", "10^3", "10^4"},
         8 + 9 + 9 + 9 + 2},
        {"under two decades: 1, 2, 5 times powers",
         {log_scale, std::log(15.0), std::log(600.0)},
         {"20", "50", "100", "200", "500"},
         5},
        {"below one",
         {log_scale, std::log(0.015), std::log(0.6)},
         {"0.02", "0.05", "0.1", "0.2", "0.5"},
         5},
        {"a narrow log axis: plain steps",
         {log_scale, std::log(120.0), std::log(180.0)},
         {"120", "130", "140", "150", "160", "170", "180"},
         7},
        {"narrow, far from zero",
         {linear_scale, 1e16, 1e16 + 8},
         {"10,000,000,000,000,000", "10,000,000,000,000,002", "10,000,000,000,000,004",
          "10,000,000,000,000,006", "10,000,000,000,000,008"},
         5},
        {"infinite ends", {linear_scale, -std::numeric_limits<double>::infinity(), 5}, {}, 0},
        {"no span", {linear_scale, 3, 3}, {}, 0},
        {"missing ends", {log_scale, std::nan(""), 1}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AxisTick> ticks = axis_ticks(c.scale);
        EXPECT_EQ(labels_of(ticks), c.labels);
        EXPECT_EQ(ticks.size(), c.ticks);
        for (const AxisTick& t : ticks) {
            EXPECT_GE(t.fraction, -1e-9);
            EXPECT_LE(t.fraction, 1 + 1e-9);
        }
    }
    // A tick sits where its value is drawn.
    const AxisScale log_axis{log_scale, std::log(2.0), std::log(20000.0)};
    const AxisTick hundred = axis_ticks(log_axis)[8 + 9];
    EXPECT_EQ(hundred.power, 2);
    EXPECT_NEAR(hundred.fraction, axis_fraction(log_axis, 100.0), 1e-12);
}

// An arcsinh axis: 0 and the powers of ten that stand clear of it, on both
// sides, as a log axis labels them; plain steps where it stays nearly linear.
TEST(AxisScaleTest, ArcsinhTicksAroundZero) {
    const Transform counts = arcsinh_transform(5);
    const Transform fluorescence = arcsinh_transform(150);
    struct Case {
        const char* what;
        AxisScale scale;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"counts from 0 to 2,000",
         {counts, -0.2, arcsinh_of(2000.0 / 5)},
         {"0", "10^1", "10^2", "10^3"}},
        {"counts from 0 to 500: two powers",
         {counts, -0.1, arcsinh_of(500.0 / 5)},
         {"0", "10^1", "10^2"}},
        {"both signs",
         {counts, arcsinh_of(-3000.0 / 5), arcsinh_of(3000.0 / 5)},
         {"-10^3", "-10^2", "-10^1", "0", "10^1", "10^2", "10^3"}},
        // 10^2 lies within a twelfth of the axis from 0, so the first power is 10^3.
        {"fluorescence, cofactor 150",
         {fluorescence, arcsinh_of(-300.0 / 150), arcsinh_of(2e5 / 150)},
         {"0", "10^3", "10^4", "10^5"}},
        {"nearly linear: plain steps",
         {counts, arcsinh_of(-2.0 / 5), arcsinh_of(4.0 / 5)},
         {"-2", "-1", "0", "1", "2", "3", "4"}},
        {"narrow, far from 0",
         {counts, arcsinh_of(100.0 / 5), arcsinh_of(180.0 / 5)},
         {"100", "120", "140", "160", "180"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AxisTick> ticks = axis_ticks(c.scale);
        EXPECT_EQ(labels_of(ticks), c.labels);
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            EXPECT_GE(ticks[k].fraction, -1e-9);
            EXPECT_LE(ticks[k].fraction, 1 + 1e-9);
            if (k > 0) {
                EXPECT_GT(ticks[k].fraction, ticks[k - 1].fraction);
            }
        }
    }
    // Ticks sit where their values are drawn; unlabelled ones at 2 to 9 times
    // a power lie between the powers, never closer to their neighbours than a
    // sixtieth of the axis.
    const AxisScale axis{counts, -0.2, arcsinh_of(2000.0 / 5)};
    const std::vector<AxisTick> ticks = axis_ticks(axis);
    for (const AxisTick& t : ticks) {
        if (!t.power) continue;
        EXPECT_NEAR(t.fraction, axis_fraction(axis, std::pow(10.0, *t.power)), 1e-12);
    }
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_GE(ticks[k].fraction - ticks[k - 1].fraction, 1.0 / 60 - 1e-9);
    }
    EXPECT_GT(ticks.size(), labels_of(ticks).size() + 10);
}

TEST(AxisScaleTest, FractionsAlongTheAxis) {
    const AxisScale linear{linear_scale, 0, 200};
    const AxisScale log{log_scale, 0, std::log(100.0)};
    EXPECT_DOUBLE_EQ(axis_fraction(linear, 50), 0.25);
    EXPECT_DOUBLE_EQ(axis_fraction(linear, -20), -0.1);
    EXPECT_NEAR(axis_fraction(log, 10), 0.5, 1e-15);
    EXPECT_DOUBLE_EQ(axis_fraction(log, 1), 0.0);
    for (double undrawable : {0.0, -0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(axis_fraction(log, undrawable))) << undrawable;
    }
    EXPECT_TRUE(std::isnan(axis_fraction(linear, std::numeric_limits<double>::quiet_NaN())));
    // Every value has a place on an arcsinh axis: 0 and negative ones too.
    const AxisScale arcsinh{arcsinh_transform(5), -1, 1};
    EXPECT_DOUBLE_EQ(axis_fraction(arcsinh, 0.0), 0.5);
    EXPECT_NEAR(axis_fraction(arcsinh, -5 * std::sinh(1.0)), 0.0, 1e-15);
    EXPECT_TRUE(std::isnan(axis_fraction(arcsinh, std::numeric_limits<double>::quiet_NaN())));
}

std::vector<double> range_of(double first, double last, double step) {
    std::vector<double> values;
    for (double x = first; x <= last; x += step) values.push_back(x);
    return values;
}

TEST(AxisScaleTest, RangeFromTheCentralValuesWithRoomAround) {
    struct Case {
        const char* what;
        std::vector<double> values;
        Transform transform;
        double low, high;
    };
    // 1 to 1000: 0.1st percentile 1.999, 99.9th 999.001, span 997.002; the ends lie inside
    // a twentieth of the span, so the axis runs a fiftieth beyond them (and from 0).
    std::vector<double> one_extreme = range_of(1, 1999, 1);
    one_extreme.push_back(1e9);  // 2000 values: the 99.9th percentile stays at 1998.001
    std::vector<double> with_missing = range_of(1, 1000, 1);
    with_missing.push_back(std::numeric_limits<double>::quiet_NaN());
    const double span_1000 = 999.001 - 1.999;
    const double span_2000 = 1998.001 - 2.999;
    const std::vector<Case> cases = {
        {"from zero", range_of(1, 1000, 1), linear_scale, 0.0, 1000 + span_1000 / 50},
        {"missing values are left out", with_missing, linear_scale, 0.0, 1000 + span_1000 / 50},
        {"an extreme value is cut off", one_extreme, linear_scale, 0.0, 1998.001 + span_2000 / 20},
        {"far from zero", range_of(5000, 5100, 1), linear_scale, 5000 - (5099.9 - 5000.1) / 50,
         5100 + (5099.9 - 5000.1) / 50},
        {"negative values", range_of(-100, 100, 1), linear_scale, -100 - 199.6 / 50,
         100 + 199.6 / 50},
        {"no values", {}, linear_scale, 0, 1},
        {"one value", {7, 7, 7}, linear_scale, 6, 8},
        {"one value, log", {std::log(7.0)}, log_scale, std::log(7.0) - 0.1, std::log(7.0) + 0.1},
        {"one large value", {5e12}, linear_scale, 5e12 - 5e6, 5e12 + 5e6},
        // The span overflows: the axis runs between the tail percentiles, no room around.
        {"values at the ends of the doubles",
         {-1.7e308, 0, 1.7e308},
         linear_scale,
         -1.7e308 + 0.002 * 1.7e308,
         1.7e308 * (1 - 0.002)},
        {"infinities are left out",
         {1, 2, std::numeric_limits<double>::infinity()},
         linear_scale,
         0,
         2 + 0.998 / 50},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const AxisScale scale = choose_axis(c.values, c.transform);
        EXPECT_EQ(scale.transform, c.transform);
        EXPECT_NEAR(scale.low, c.low, 1e-9);
        EXPECT_NEAR(scale.high, c.high, 1e-9);
    }
}

// Values with a heavy tail: the axis keeps to where they lie dense and leaves
// the thin tail beyond its ends, while a small population far from the rest
// (mitotic cells, 2%, a hundred times higher) stays inside; and well-behaved
// values get the axis that the percentiles alone give.
TEST(AxisScaleTest, HeavyTailsAreLeftBeyondTheEndsAndSmallPopulationsStay) {
    std::uint64_t state = 11;
    const auto uniform = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1.0p-53;
    };
    const auto normal = [&] {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    };
    // Two peaks at 50,000 and 100,000 (CV 4%), 20,000 values.
    const auto peaks = [&](double noise_scale, bool cauchy) {
        std::vector<double> values;
        for (int i = 0; i < 20000; ++i) {
            const double centre = i % 5 == 0 ? 100000.0 : 50000.0;
            double x = centre * (1.0 + 0.04 * normal());
            if (cauchy) x += noise_scale * centre * std::tan(3.141592653589793 * (uniform() - 0.5));
            values.push_back(x);
        }
        return values;
    };
    std::vector<double> heavy = peaks(0.03, true);
    const std::size_t n = heavy.size();
    std::vector<double> copy = heavy;
    const AxisScale heavy_axis = choose_axis(copy, linear_scale);
    // The peaks span at least a quarter of the axis (a twentieth with the 0.1st
    // to 99.9th percentiles), and at most 2.5% of the values lie beyond it.
    EXPECT_GT(50000.0 / (heavy_axis.high - heavy_axis.low), 0.25);
    std::size_t beyond = 0;
    for (double x : heavy)
        beyond += axis_fraction(heavy_axis, x) < 0 || axis_fraction(heavy_axis, x) > 1;
    EXPECT_LT(beyond, n / 40);
    EXPECT_GT(beyond, n / 1000);

    // Mitotic cells: 2% of the values 100 times higher than the rest, on a log axis.
    std::vector<double> marker;
    for (int i = 0; i < 20000; ++i) {
        const double centre = i % 50 == 0 ? 6000.0 : 60.0;
        marker.push_back(std::log(centre) + 0.3 * normal());
    }
    const AxisScale marker_axis = choose_axis(marker, log_scale);
    EXPECT_GT(marker_axis.high, std::log(6000.0) + 0.6);

    std::vector<double> clean = peaks(0, false);
    std::vector<double> sorted = clean;
    std::sort(sorted.begin(), sorted.end());
    const AxisScale clean_axis = choose_axis(clean, linear_scale);
    EXPECT_EQ(clean_axis.low, 0.0);
    EXPECT_NEAR(clean_axis.high, sorted.back() + (sorted[19980] - sorted[19]) / 50, 300.0);
}

}  // namespace
