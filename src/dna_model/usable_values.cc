/*
 * Selects the values the model can work with and takes quantiles of them. usable_values first
 * filters by the include flags and by magnitude, then removes pile-ups at the two extremes, and
 * only then measures the range and tests for whole numbers, so that both describe what is left.
 * quantile_by_selection finds a quantile without a full sort.
 */
#include "dna_model/usable_values.h"

#include <algorithm>
#include <cmath>

UsableValues usable_values(std::span<const double> dna, std::span<const std::uint8_t> include) {
    UsableValues usable;
    usable.values.reserve(dna.size());
    for (std::size_t i = 0; i < dna.size(); ++i) {
        // An empty include takes all values; otherwise it needs an entry for each value of dna.
        if (!include.empty() && include[i] == 0) continue;
        // NaN fails this comparison and is dropped too.
        if (std::fabs(dna[i]) <= largest_usable_value) usable.values.push_back(dna[i]);
    }
    usable.taken = usable.values.size();
    if (usable.values.empty()) return usable;

    const auto [low, high] = std::minmax_element(usable.values.begin(), usable.values.end());
    // Copied out, because erase_if below invalidates the iterators.
    const double lowest = *low;
    const double highest = *high;
    // When all values are equal, they are kept and not taken for a pile-up.
    if (lowest < highest) {
        const double least_pile = std::max(3.0, pile_up_share * static_cast<double>(usable.taken));
        const auto at_low = std::count(usable.values.begin(), usable.values.end(), lowest);
        const auto at_high = std::count(usable.values.begin(), usable.values.end(), highest);
        const bool drop_low = static_cast<double>(at_low) >= least_pile;
        const bool drop_high = static_cast<double>(at_high) >= least_pile;
        if (drop_low || drop_high) {
            std::erase_if(usable.values, [&](double v) {
                return (drop_low && v == lowest) || (drop_high && v == highest);
            });
            usable.piled_up = usable.taken - usable.values.size();
        }
    }
    // Two piles can hold all the values between them, which leaves nothing to measure.
    if (!usable.values.empty()) {
        const auto [least, largest] =
            std::minmax_element(usable.values.begin(), usable.values.end());
        usable.lowest = *least;
        usable.highest = *largest;
    }
    usable.whole_numbers = !usable.values.empty() &&
                           std::all_of(usable.values.begin(), usable.values.end(), [](double v) {
                               // From 2^52 on every double is whole, so the test would say nothing
                               // there.
                               return std::fabs(v) < 0x1p52 && v == std::floor(v);
                           });
    return usable;
}

double quantile_by_selection(std::vector<double>& values, double p) {
    // Needs at least one value, as n - 1 would wrap around at zero; the caller's vector is left
    // reordered.
    const std::size_t n = values.size();
    // The quantile's place between order statistics: 4 values and p = 0.5 give h = 1.5, halfway
    // between the second and the third.
    const double h = static_cast<double>(n - 1) * std::clamp(p, 0.0, 1.0);
    const auto k = static_cast<std::size_t>(std::floor(h));
    const auto kth = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), kth, values.end());
    const double at = *kth;
    if (k + 1 >= n) return at;
    // The next order statistic is the least of those after the k-th.
    const double next = *std::min_element(kth + 1, values.end());
    return at + (h - static_cast<double>(k)) * (next - at);
}
