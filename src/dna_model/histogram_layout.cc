/*
 * Turns quantiles and peak positions into histogram bins. Both public functions work out a range
 * and a wished number of bins and pass them to layout_between, which alone knows about whole
 * numbers. For those, the number of bins returned can differ from the one asked for.
 */
#include "dna_model/histogram_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// `bins` equal bins from `low` to `high`, or for whole numbers the nearest
// whole width (at least 1) with edges at halves.
BinLayout layout_between(double low, double high, std::size_t bins, bool whole_numbers) {
    BinLayout layout;
    layout.low = low;
    layout.bins = std::max<std::size_t>(bins, 1);
    layout.width = (high - low) / static_cast<double>(layout.bins);
    if (whole_numbers) {
        layout.width = std::max(1.0, std::round(layout.width));
        layout.low = std::floor(low) - 0.5;
        // Rounding the width and moving the low edge change the span, so the bins are counted
        // anew: 33 to 117 in 512 bins becomes width 1 from 32.5, hence 85 bins up to 117.5.
        layout.bins = static_cast<std::size_t>(std::ceil((high - layout.low) / layout.width));
        layout.bins = std::max<std::size_t>(layout.bins, 1);
    }
    return layout;
}

}  // namespace

BinLayout peak_search_layout(double low_quantile, double high_quantile, double lowest,
                             double highest, std::size_t n, bool whole_numbers) {
    const double bins =
        std::clamp(std::round(2.0 * std::sqrt(static_cast<double>(n))), 32.0, 512.0);
    const double margin = 0.1 * (high_quantile - low_quantile);
    return layout_between(std::max(low_quantile - margin, lowest),
                          std::min(high_quantile + margin, highest), static_cast<std::size_t>(bins),
                          whole_numbers);
}

BinLayout fit_layout(const PeakGuess& peaks, double low_quantile, std::size_t n,
                     bool whole_numbers) {
    const double g1 = peaks.g1_mean;
    // The limits shape the margins only; at 0.2 the low edge can fall to 0 but not below.
    const double cv = std::clamp(peaks.g1_sd / g1, 0.01, 0.2);
    const double low = std::min(std::max(low_quantile, 0.3 * g1), g1 * (1.0 - 5.0 * cv));
    const double high = std::max(peaks.g2_mean, 2.0 * g1) * (1.0 + 5.0 * cv);
    // Not below 24, since std::clamp on the next line needs ordered bounds.
    const double most = std::clamp(std::floor(static_cast<double>(n) / 4.0), 24.0, 512.0);
    const double bins = std::clamp(std::ceil((high - low) / (peaks.g1_sd / 3.0)), 24.0, most);
    return layout_between(low, high, static_cast<std::size_t>(bins), whole_numbers);
}
