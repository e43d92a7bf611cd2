#include "dna_model/histogram_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// For 500 to a million events the fitted histogram's bins resolve the G1
// peak (at least 3 per SD where the events allow), keep room below G1 for
// debris, reach past G2, and stay within 24 and 512 bins.
TEST(HistogramLayoutTest, FitBinsSuitTheEventsAndThePeaks) {
    for (std::size_t n : {500u, 10000u, 1000000u}) {
        for (double cv : {0.02, 0.05, 0.12}) {
            SCOPED_TRACE(testing::Message() << n << " events, CV " << cv);
            const PeakGuess peaks{
                .g1_mean = 50000.0, .g1_sd = 50000.0 * cv, .g2_mean = 99000.0, .g2_seen = true};
            const BinLayout layout = fit_layout(peaks, 50000.0 * (1.0 - 2.6 * cv), n, false);
            EXPECT_GE(layout.bins, 24u);
            EXPECT_LE(layout.bins, 512u);
            EXPECT_LE(static_cast<double>(layout.bins),
                      std::max(24.0, static_cast<double>(n) / 4.0));
            EXPECT_LE(layout.low, 50000.0 * (1.0 - 5.0 * cv) + 1e-6);
            EXPECT_GE(layout.low, 0.3 * 50000.0 - 1e-6);
            EXPECT_GE(layout.high(), 99000.0 * (1.0 + 5.0 * cv) - 1e-6);
            if (n >= 10000) {
                EXPECT_LE(layout.width, peaks.g1_sd / 3.0 + 1e-9);
            }
        }
    }
}

// Whole-number values get whole-number widths and edges between the numbers,
// so that no bin holds a different count of whole numbers than the others.
TEST(HistogramLayoutTest, WholeNumbersGetWholeWidthsAndEdgesAtHalves) {
    const BinLayout coarse = peak_search_layout(40.0, 110.0, 0.0, 200.0, 1000000, true);
    EXPECT_EQ(coarse.width, 1.0);
    EXPECT_EQ(coarse.low, 32.5);
    EXPECT_GE(coarse.high(), 117.0);
    const PeakGuess peaks{.g1_mean = 51.0, .g1_sd = 2.0, .g2_mean = 102.0, .g2_seen = true};
    const BinLayout fit = fit_layout(peaks, 45.0, 100000, true);
    EXPECT_EQ(fit.width, std::round(fit.width));
    EXPECT_GE(fit.width, 1.0);
    EXPECT_EQ(fit.low, std::floor(fit.low) + 0.5);
}

TEST(HistogramLayoutTest, PeakSearchBinsSpanTheQuantilesAndAMarginFinerWithMoreEvents) {
    const BinLayout small = peak_search_layout(100.0, 200.0, 50.0, 400.0, 500, false);
    EXPECT_EQ(small.low, 90.0);
    EXPECT_NEAR(small.high(), 210.0, 1e-9);
    EXPECT_EQ(small.bins, 45u);
    EXPECT_EQ(peak_search_layout(100.0, 200.0, 50.0, 400.0, 1000000, false).bins, 512u);
    EXPECT_EQ(peak_search_layout(100.0, 200.0, 50.0, 400.0, 100, false).bins, 32u);
    // The margin stops where the values stop.
    const BinLayout cliff = peak_search_layout(100.0, 200.0, 98.0, 203.0, 500, false);
    EXPECT_EQ(cliff.low, 98.0);
    EXPECT_NEAR(cliff.high(), 203.0, 1e-9);
}

}  // namespace
