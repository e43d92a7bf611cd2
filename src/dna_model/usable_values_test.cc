/*
 * Checks how DNA values are prepared for fitting: which are taken, when equal values at an end are
 * dropped, how quantiles are interpolated and how values fall into bins. Expected results are
 * written out by hand, except for the quantiles, which are compared with a sort-based reference
 * over seeded random data.
 */
#include "dna_model/usable_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dna_model/value_bins.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(UsableValuesTest, TakesTheFiniteSelectedValues) {
    const std::vector<double> dna = {5.0, nan, 7.5, inf, -inf, 6.0, 9.0};
    const UsableValues all = usable_values(dna, {});
    EXPECT_EQ(all.values, (std::vector<double>{5.0, 7.5, 6.0, 9.0}));
    EXPECT_EQ(all.taken, 4u);
    EXPECT_FALSE(all.whole_numbers);
    // The mask drops 7.5 and 9; NaN and the infinities stay selected yet are still skipped. What
    // is left, 5 and 6, is whole, so the flag turns true.
    const std::vector<std::uint8_t> mask = {1, 1, 0, 1, 1, 1, 0};
    const UsableValues masked = usable_values(dna, mask);
    EXPECT_EQ(masked.values, (std::vector<double>{5.0, 6.0}));
    EXPECT_TRUE(masked.whole_numbers);
}

// A pile at exactly the highest or the lowest value (0.2% of the values and
// at least 3) is left out; a few equal values at an end are not a pile.
TEST(UsableValuesTest, LeavesOutPileUpsAtTheEndsOfTheScale) {
    std::vector<double> dna;
    for (int i = 0; i < 1000; ++i) dna.push_back(100.0 + 0.01 * i);
    // 1005 values are taken, and 0.2% of that is 2.01: three at the top reach the share, two at 0
    // do not, which leaves 1002.
    dna.insert(dna.end(), 3, 262143.0);
    dna.insert(dna.end(), 2, 0.0);
    const UsableValues usable = usable_values(dna, {});
    EXPECT_EQ(usable.piled_up, 3u);
    EXPECT_EQ(usable.values.size(), 1002u);
    EXPECT_EQ(*std::min_element(usable.values.begin(), usable.values.end()), 0.0);
    EXPECT_LT(*std::max_element(usable.values.begin(), usable.values.end()), 262143.0);
    // Every value the same is no pile-up: nothing else would be left.
    EXPECT_EQ(usable_values(std::vector<double>(50, 4.0), {}).values.size(), 50u);
}

double sorted_quantile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double h = static_cast<double>(v.size() - 1) * p;
    const auto k = static_cast<std::size_t>(std::floor(h));
    // At p = 1 the rank is the last index and v[k + 1] would lie past the end, hence the guard.
    return k + 1 < v.size() ? v[k] + (h - static_cast<double>(k)) * (v[k + 1] - v[k]) : v[k];
}

TEST(UsableValuesTest, QuantilesBySelectionMatchSortingWhateverTheOrder) {
    std::mt19937_64 engine(3);
    std::vector<double> values;
    for (int i = 0; i < 1001; ++i) values.push_back(static_cast<double>(engine() % 5000) * 0.5);
    for (double p : {0.0, 0.005, 0.25, 0.5, 0.995, 1.0}) {
        std::vector<double> copy = values;
        const double q = quantile_by_selection(copy, p);
        EXPECT_EQ(q, sorted_quantile(values, p)) << p;
        // The first call may have reordered the copy already; reversing it gives the selection
        // another arrangement of the same values.
        std::reverse(copy.begin(), copy.end());
        EXPECT_EQ(quantile_by_selection(copy, p), q) << p;
    }
    std::vector<double> one = {4.0};
    EXPECT_EQ(quantile_by_selection(one, 0.995), 4.0);
}

TEST(ValueBinsTest, CountsEachValueOnceAndThoseOutsideApart) {
    const std::vector<double> values = {-1.0, 0.0, 0.99, 1.0, 2.5, 3.999, 4.0, 7.0};
    const BinnedValues binned = bin_values(values, {.low = 0.0, .width = 1.0, .bins = 4});
    // A value on an edge belongs to the bin above it: 1.0 counts in bin 1, and 4.0, the last edge,
    // counts as above.
    EXPECT_EQ(binned.counts, (std::vector<double>{2.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(binned.below, 1u);
    EXPECT_EQ(binned.above, 2u);
    EXPECT_EQ(binned.layout.high(), 4.0);
}

}  // namespace
