#include "dna_model/peak_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "dna_model/exact_math.h"

namespace {

// The counts smoothed with a Gaussian kernel of smoothing_bins bins; at the
// ends the kernel is cut to the histogram and weighs what is left in full,
// so that a falling histogram keeps falling into its first bins.
std::vector<double> smoothed(const std::vector<double>& counts) {
    constexpr std::ptrdiff_t reach = 5;  // the kernel cut at 3.3 of its SDs
    std::vector<double> kernel;
    for (std::ptrdiff_t k = -reach; k <= reach; ++k) {
        const double z = static_cast<double>(k) / smoothing_bins;
        kernel.push_back(exact_exp(-0.5 * z * z));
    }
    const auto n = static_cast<std::ptrdiff_t>(counts.size());
    std::vector<double> out(counts.size(), 0.0);
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        double sum = 0.0, weight = 0.0;
        for (std::ptrdiff_t k = -reach; k <= reach; ++k) {
            const std::ptrdiff_t at = j + k;
            if (at < 0 || at >= n) continue;
            const double w = kernel[static_cast<std::size_t>(k + reach)];
            sum += w * counts[static_cast<std::size_t>(at)];
            weight += w;
        }
        out[static_cast<std::size_t>(j)] = sum / weight;
    }
    return out;
}

struct Peak {
    std::size_t bin = 0;
    double height = 0.0;
    double prominence = 0.0;
    double position = 0.0;  // refined between bins, raw units
};

// Interior local maxima (the first bin of a flat top) with their prominence.
std::vector<Peak> peaks_of(const std::vector<double>& s, const BinLayout& layout) {
    std::vector<Peak> peaks;
    const std::size_t n = s.size();
    for (std::size_t j = 2; j + 2 < n; ++j) {
        if (!(s[j] > s[j - 1])) continue;
        std::size_t end = j;  // a flat top counts once
        while (end + 1 < n && s[end + 1] == s[j]) ++end;
        if (end + 1 >= n || !(s[end + 1] < s[j]) || end + 2 >= n) continue;
        Peak p;
        p.bin = j;
        p.height = s[j];
        // The lowest point on each side before higher ground (or the end).
        double left_low = s[j];
        for (std::size_t k = j; k-- > 0;) {
            if (s[k] > s[j]) break;
            left_low = std::min(left_low, s[k]);
        }
        double right_low = s[j];
        for (std::size_t k = end + 1; k < n; ++k) {
            if (s[k] > s[j]) break;
            right_low = std::min(right_low, s[k]);
        }
        p.prominence = s[j] - std::max(left_low, right_low);
        // A parabola through the top and its neighbours; the middle of a flat top.
        double offset = 0.5 * static_cast<double>(end - j);
        if (end == j) {
            const double curvature = s[j - 1] - 2.0 * s[j] + s[j + 1];
            if (curvature < 0.0)
                offset = std::clamp(0.5 * (s[j - 1] - s[j + 1]) / curvature, -0.5, 0.5);
        }
        p.position = layout.low + (static_cast<double>(j) + 0.5 + offset) * layout.width;
        peaks.push_back(p);
        j = end;
    }
    return peaks;
}

// The half width at half the height of the peak at bin `top`, in bins, on
// its left flank when that falls to half within the histogram, else on its
// right.
double half_width_bins(const std::vector<double>& s, std::size_t top) {
    const double half = 0.5 * s[top];
    for (std::size_t k = top; k-- > 0;) {
        if (s[k] <= half) {
            const double crossing = static_cast<double>(k) + (half - s[k]) / (s[k + 1] - s[k]);
            return static_cast<double>(top) - crossing;
        }
    }
    for (std::size_t k = top + 1; k < s.size(); ++k) {
        if (s[k] <= half) {
            const double crossing = static_cast<double>(k) - (half - s[k]) / (s[k - 1] - s[k]);
            return crossing - static_cast<double>(top);
        }
    }
    return static_cast<double>(s.size()) / 4.0;
}

}  // namespace

std::optional<PeakGuess> find_cycle_peaks(const BinnedValues& histogram) {
    const std::vector<double> s = smoothed(histogram.counts);
    const double highest = s.empty() ? 0.0 : *std::max_element(s.begin(), s.end());
    if (!(highest > 0.0)) return std::nullopt;
    std::vector<Peak> peaks;
    for (const Peak& p : peaks_of(s, histogram.layout)) {
        if (p.position > 0.0 && p.prominence >= 0.1 * p.height && p.height >= 0.05 * highest)
            peaks.push_back(p);
    }
    if (peaks.empty()) return std::nullopt;
    auto higher = [](const Peak& a, const Peak& b) { return a.height < b.height; };
    Peak g1 = *std::max_element(peaks.begin(), peaks.end(), higher);
    const Peak top = g1;
    const Peak* half = nullptr;
    for (const Peak& p : peaks) {
        const double ratio = top.position / p.position;
        if (ratio >= 1.6 && ratio <= 2.4 && p.height >= top.height / 6.0 &&
            (!half || p.height > half->height))
            half = &p;
    }
    if (half) g1 = *half;

    PeakGuess guess;
    guess.g1_mean = g1.position;
    guess.g2_mean = 2.0 * g1.position;
    const Peak* g2 = nullptr;
    for (const Peak& p : peaks) {
        const double ratio = p.position / g1.position;
        if (ratio >= 1.6 && ratio <= 2.4 && (!g2 || p.height > g2->height)) g2 = &p;
    }
    if (g2) {
        guess.g2_mean = g2->position;
        guess.g2_seen = true;
    }
    // The smoothing and the bins widen the peak: take them off in quadrature
    // (in bins, so that no square overflows), leaving at least half a bin.
    const double observed = half_width_bins(s, g1.bin) / 1.1774100225154747;
    const double widening = smoothing_bins * smoothing_bins + 1.0 / 12.0;
    guess.g1_sd =
        std::sqrt(std::max(observed * observed - widening, 0.25)) * histogram.layout.width;
    return guess;
}
