#include "report/value_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "test_support.h"

namespace {

struct QuantileCase {
    std::vector<double> sorted;
    double p;
    double expected;  // by hand: h = (n - 1) p, x[floor h] + frac(h) (x[floor h + 1] - x[floor h])
};

TEST(ValueSummaryTest, QuantilesInterpolateBetweenRanks) {
    const std::vector<QuantileCase> cases = {
        {{5}, 0.0, 5},
        {{5}, 0.5, 5},
        {{5}, 1.0, 5},
        {{1, 2}, 0.5, 1.5},
        {{1, 2}, 0.25, 1.25},
        {{1, 2}, 0.1587, 1.1587},
        {{1, 2}, 1.0, 2},
        {{1, 2, 3, 4, 5}, 0.5, 3},
        {{1, 2, 3, 4, 5}, 0.1587, 1.6348},   // h = 0.6348
        {{1, 2, 3, 4, 5}, 0.8413, 4.3652},   // h = 3.3652
        {{10, 20, 30, 40}, 0.5, 25},         // even count: mean of the middle two
        {{10, 20, 30, 40}, 0.1587, 14.761},  // h = 0.4761
        {{10, 20, 30, 40}, 0.8413, 35.239},  // h = 2.5239
        {{-3, -3, 7}, 0.25, -3},
        {{0, 10}, 0.0, 0},
    };
    for (const QuantileCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n = " << c.sorted.size() << ", p = " << c.p);
        EXPECT_NEAR(quantile_of_sorted(c.sorted, c.p), c.expected, 1e-9);
    }
}

TEST(ValueSummaryTest, SummaryByHand) {
    // Mean 5; squares of the deviations 9+1+1+1+0+0+4+16 = 32, SD sqrt(32/7).
    // Median (4 + 5) / 2; 15.87th percentile at h = 1.1109 between 4 and 4; 84.13th at
    // h = 5.8891 between 5 and 7: 6.7782.
    std::vector<double> values{9, 4, 5, 2, 7, 4, 5, 4};
    const ValueSummary s = summarise_values(values);
    EXPECT_EQ(s.count, 8u);
    EXPECT_DOUBLE_EQ(s.mean, 5.0);
    EXPECT_NEAR(s.sd, 2.1380899353, 1e-9);
    EXPECT_DOUBLE_EQ(s.median, 4.5);
    EXPECT_NEAR(s.low, 4.0, 1e-12);
    EXPECT_NEAR(s.high, 6.7782, 1e-9);
    EXPECT_NEAR(*cv_percent(s), 42.761798706, 1e-6);
    EXPECT_NEAR(*robust_cv_percent(s), 100.0 * (6.7782 - 4.0) / 2.0 / 4.5, 1e-9);
}

TEST(ValueSummaryTest, CvsNeedTwoValuesAndAPositiveCentre) {
    struct Case {
        std::vector<double> values;
        bool has_cv;
        bool has_robust_cv;
    };
    const std::vector<Case> cases = {
        {{}, false, false},         {{7}, false, false},
        {{3, 3}, true, true},        // no spread: both 0%
        {{-2, -1}, false, false},    // negative mean and median
        {{-10, 1, 2}, false, true},  // mean -2.33, median 1
        {{-1, 0, 5}, true, false},   // mean 1.33, median 0
    };
    for (Case c : cases) {
        SCOPED_TRACE(::testing::Message() << c.values.size() << " values");
        const ValueSummary s = summarise_values(c.values);
        EXPECT_EQ(cv_percent(s).has_value(), c.has_cv);
        EXPECT_EQ(robust_cv_percent(s).has_value(), c.has_robust_cv);
    }
    std::vector<double> flat{3, 3};
    const ValueSummary s = summarise_values(flat);
    EXPECT_EQ(*cv_percent(s), 0.0);
    EXPECT_EQ(*robust_cv_percent(s), 0.0);
}

// Splitmix64: the same numbers on every platform.
std::uint64_t next_bits(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

TEST(ValueSummaryTest, SelectedRanksHoldWhatSortingPutsThere) {
    std::uint64_t state = 3;
    for (std::size_t n : {1u, 2u, 3u, 10u, 101u, 1000u}) {
        std::vector<double> values(n);
        // Few distinct values, so that ties are everywhere.
        for (double& x : values) x = static_cast<double>(next_bits(state) % 17);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::size_t> ranks;
        for (std::size_t r = 0; r < n; r += 1 + n / 7) ranks.push_back(r);
        if (ranks.back() != n - 1) ranks.push_back(n - 1);
        select_ranks(values, ranks);
        for (std::size_t r : ranks) {
            SCOPED_TRACE(::testing::Message() << "n = " << n << ", rank " << r);
            EXPECT_EQ(values[r], sorted[r]);
        }
    }
}

TEST(ValueSummaryTest, QuantilesDoNotDependOnTheOrderOfTheValues) {
    std::uint64_t state = 9;
    std::vector<double> values(999);
    for (double& x : values) x = static_cast<double>(next_bits(state) % 100000) / 7.0;
    std::vector<double> ascending = values;
    std::sort(ascending.begin(), ascending.end());
    std::vector<double> descending(ascending.rbegin(), ascending.rend());
    const ValueSummary a = summarise_values(values);
    const ValueSummary b = summarise_values(ascending);
    const ValueSummary c = summarise_values(descending);
    using testing_support::bits_of;
    EXPECT_EQ(bits_of({a.median, a.low, a.high}), bits_of({b.median, b.low, b.high}));
    EXPECT_EQ(bits_of({a.median, a.low, a.high}), bits_of({c.median, c.low, c.high}));
    EXPECT_EQ(b.median, quantile_of_sorted(ascending, 0.5));
    EXPECT_EQ(b.low, quantile_of_sorted(ascending, robust_cv_low_quantile));
    EXPECT_EQ(b.high, quantile_of_sorted(ascending, robust_cv_high_quantile));
}

TEST(ValueSummaryTest, NegativeZeroIsSummarisedAsZero) {
    std::vector<double> a{-0.0, 0.0, -0.0};
    std::vector<double> b{0.0, -0.0, 0.0};
    const ValueSummary sa = summarise_values(a);
    const ValueSummary sb = summarise_values(b);
    using testing_support::bits_of;
    EXPECT_EQ(bits_of({sa.mean, sa.median, sa.low, sa.high}), bits_of({0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(bits_of({sb.mean, sb.median, sb.low, sb.high}), bits_of({0.0, 0.0, 0.0, 0.0}));
}

}  // namespace
