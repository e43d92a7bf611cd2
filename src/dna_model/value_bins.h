// Counting values into equal bins.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

// `bins` equal bins of `width` from `low`: bin k runs from edge(k) to edge(k + 1).
struct BinLayout {
    double low = 0.0;
    double width = 1.0;
    std::size_t bins = 0;

    double edge(std::size_t k) const { return low + static_cast<double>(k) * width; }
    double high() const { return edge(bins); }
};

struct BinnedValues {
    BinLayout layout;
    std::vector<double> counts;  // whole numbers of events, one per bin
    std::size_t below = 0;       // values below the first edge
    std::size_t above = 0;       // values at or beyond the last edge
};

// One pass over `values`: value v goes to bin floor((v - low) / width).
BinnedValues bin_values(std::span<const double> values, const BinLayout& layout);
