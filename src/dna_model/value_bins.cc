/*
 * Counts values into equal bins in one pass, tallying those outside the layout separately as below
 * or above.
 */
#include "dna_model/value_bins.h"

#include <cmath>

BinnedValues bin_values(std::span<const double> values, const BinLayout& layout) {
    BinnedValues binned;
    binned.layout = layout;
    // Whole numbers below 2^53 are counted exactly in doubles.
    std::vector<std::size_t> counts(layout.bins, 0);
    const double bins = static_cast<double>(layout.bins);
    for (double v : values) {
        // Floor, not a bare cast, which would turn -0.5 into 0 and count it in the first bin.
        const double position = std::floor((v - layout.low) / layout.width);
        if (position < 0.0) {
            ++binned.below;
        } else if (position >= bins) {
            ++binned.above;
        } else {
            ++counts[static_cast<std::size_t>(position)];
        }
    }
    binned.counts.assign(counts.begin(), counts.end());
    return binned;
}
