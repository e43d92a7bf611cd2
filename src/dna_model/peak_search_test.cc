/*
 * Feeds find_cycle_peaks with synthetic histograms whose true peaks are known. The helper computes
 * the expected events of each bin without random noise, so each run sees the same counts. The
 * cases cover an ordinary sample, one dominated by G2M, one without a second peak, a pile at the
 * upper end, and histograms that must yield nothing.
 */
#include "dna_model/peak_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dna_model/exact_math.h"

namespace {

// Expected counts over `layout` of G1 and G2M Gaussians (G2M at twice the
// position with the same CV), a flat S between them and an exponential
// debris from zero.
BinnedValues histogram(const BinLayout& layout, double g1_mean, double cv, double g1, double s,
                       double g2m, double debris = 0.0) {
    BinnedValues h;
    h.layout = layout;
    const double g2_mean = 2.0 * g1_mean;
    for (std::size_t k = 0; k < layout.bins; ++k) {
        const double a = layout.edge(k), b = layout.edge(k + 1);
        auto gaussian = [&](double mean, double events) {
            const double sd = cv * mean;
            return events * (normal_cdf((b - mean) / sd) - normal_cdf((a - mean) / sd));
        };
        // The part of this bin between the two means. They lie g1_mean apart, so dividing by it
        // below spreads s events in all: with s = 3000 and a mean of 50000, a full bin of 500 gets
        // 30.
        const double overlap = std::fmax(0.0, std::fmin(b, g2_mean) - std::fmax(a, g1_mean));
        const double decay = 4.0 / g1_mean;
        h.counts.push_back(std::round(gaussian(g1_mean, g1) + gaussian(g2_mean, g2m) +
                                      s * overlap / g1_mean +
                                      debris * (std::exp(-decay * a) - std::exp(-decay * b))));
    }
    return h;
}

// Reaches from 20000 to 120000, which leaves 5 SDs above a G2M peak at 100000 with a CV of 0.04.
const BinLayout layout{.low = 20000.0, .width = 500.0, .bins = 200};

TEST(PeakSearchTest, FindsG1AndG2OfACyclingSample) {
    const auto guess = find_cycle_peaks(histogram(layout, 50000.0, 0.04, 5000.0, 3000.0, 1500.0));
    ASSERT_TRUE(guess);
    EXPECT_NEAR(guess->g1_mean, 50000.0, 300.0);
    EXPECT_NEAR(guess->g2_mean, 100000.0, 2000.0);  // a start: S pulls it down a little
    EXPECT_TRUE(guess->g2_seen);
    EXPECT_NEAR(guess->g1_sd, 2000.0, 400.0);
}

TEST(PeakSearchTest, TakesTheLowerPeakAsG1WhenG2HoldsMoreCells) {
    // G2M has four times the events but twice the SD, so G1 is still about half as high, well
    // above the sixth that the search asks for.
    const auto guess = find_cycle_peaks(histogram(layout, 50000.0, 0.04, 1500.0, 1500.0, 6000.0));
    ASSERT_TRUE(guess);
    EXPECT_NEAR(guess->g1_mean, 50000.0, 300.0);
    EXPECT_NEAR(guess->g2_mean, 100000.0, 2000.0);  // a start: S pulls it down a little
}

TEST(PeakSearchTest, PlacesG2AtTwiceG1WhenNoSecondPeakStandsOut) {
    const auto guess = find_cycle_peaks(histogram(layout, 50000.0, 0.04, 8000.0, 0.0, 0.0, 2000.0));
    ASSERT_TRUE(guess);
    EXPECT_NEAR(guess->g1_mean, 50000.0, 300.0);
    // Exact equality holds because the fallback doubles the very position it reports as G1.
    EXPECT_EQ(guess->g2_mean, 2.0 * guess->g1_mean);
    EXPECT_FALSE(guess->g2_seen);
}

TEST(PeakSearchTest, APileInTheLastBinIsNoPeak) {
    BinnedValues h = histogram(layout, 50000.0, 0.04, 5000.0, 3000.0, 1500.0);
    // Smoothed, the pile is about 8400 high and sets the scale for the height test; a twentieth of
    // it, 420, still lies below the G1 peak at about 480.
    h.counts.back() += 20000.0;
    const auto guess = find_cycle_peaks(h);
    ASSERT_TRUE(guess);
    EXPECT_NEAR(guess->g1_mean, 50000.0, 300.0);
}

TEST(PeakSearchTest, NoPeakInAFallingOrEmptyHistogram) {
    EXPECT_FALSE(find_cycle_peaks(histogram(layout, 50000.0, 0.04, 0.0, 0.0, 0.0, 9000.0)));
    EXPECT_FALSE(find_cycle_peaks(histogram(layout, 50000.0, 0.04, 0.0, 0.0, 0.0)));
    // Peaks below zero are not DNA content.
    const BinLayout negative{.low = -90000.0, .width = 500.0, .bins = 160};
    // All areas are zero, so this supplies only the layout and empty counts; the loop then writes
    // a clear peak at -50000, sampled at the bin centres.
    BinnedValues h = histogram(negative, 50000.0, 0.04, 0.0, 0.0, 0.0);
    for (std::size_t k = 0; k < negative.bins; ++k) {
        const double x = negative.edge(k) + 250.0;
        h.counts[k] = std::round(1000.0 * std::exp(-0.5 * std::pow((x + 50000.0) / 2000.0, 2.0)));
    }
    EXPECT_FALSE(find_cycle_peaks(h));
}

}  // namespace
