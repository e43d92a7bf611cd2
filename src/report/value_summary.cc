#include "report/value_summary.h"

#include <algorithm>
#include <cmath>

namespace {

// Rank below the quantile p and the weight of the next rank, as in quantile_of_sorted.
struct QuantilePlace {
    std::size_t below;
    double weight;
};

QuantilePlace quantile_place(std::size_t n, double p) {
    const double h = static_cast<double>(n - 1) * p;
    const double below = std::floor(h);
    return {static_cast<std::size_t>(below), h - below};
}

double interpolate(double lower, double upper, double weight) {
    // Exactly the lower value when the quantile falls on it, so that no rounding
    // of a zero-weight step (or an infinite one) creeps in.
    return weight == 0.0 ? lower : lower + weight * (upper - lower);
}

double quantile_of_selected(std::span<const double> selected, double p) {
    const QuantilePlace place = quantile_place(selected.size(), p);
    const double lower = selected[place.below];
    if (place.below + 1 >= selected.size()) return lower;
    return interpolate(lower, selected[place.below + 1], place.weight);
}

void select_ranks_from(std::span<double> values, std::size_t base,
                       std::span<const std::size_t> ranks) {
    if (ranks.empty() || values.empty()) return;
    const std::size_t middle = ranks.size() / 2;
    const std::size_t at = ranks[middle] - base;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    select_ranks_from(values.first(at), base, ranks.first(middle));
    select_ranks_from(values.subspan(at + 1), ranks[middle] + 1, ranks.subspan(middle + 1));
}

}  // namespace

double quantile_of_sorted(std::span<const double> sorted, double p) {
    return quantile_of_selected(sorted, p);
}

void select_ranks(std::span<double> values, std::span<const std::size_t> ranks) {
    select_ranks_from(values, 0, ranks);
}

ValueSummary summarise_values(std::vector<double>& values) {
    ValueSummary summary;
    const std::size_t n = values.size();
    summary.count = n;
    if (n == 0) return summary;

    double sum = 0.0;
    for (double& x : values) {
        x += 0.0;  // -0.0 becomes 0.0: equal values, one spelling whatever the order
        sum += x;
    }
    summary.mean = sum / static_cast<double>(n);
    if (n > 1) {
        double squares = 0.0;
        for (double x : values) squares += (x - summary.mean) * (x - summary.mean);
        summary.sd = std::sqrt(squares / static_cast<double>(n - 1));
    }

    // Every rank that one of the three quantiles reads, ascending and distinct.
    std::vector<std::size_t> ranks;
    for (double p : {robust_cv_low_quantile, 0.5, robust_cv_high_quantile}) {
        const QuantilePlace place = quantile_place(n, p);
        ranks.push_back(place.below);
        if (place.below + 1 < n) ranks.push_back(place.below + 1);
    }
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    select_ranks(values, ranks);

    summary.median = quantile_of_selected(values, 0.5);
    summary.low = quantile_of_selected(values, robust_cv_low_quantile);
    summary.high = quantile_of_selected(values, robust_cv_high_quantile);
    return summary;
}

std::optional<double> cv_percent(const ValueSummary& summary) {
    if (summary.count < 2 || !(summary.mean > 0.0)) return std::nullopt;
    return 100.0 * summary.sd / summary.mean;
}

std::optional<double> robust_cv_percent(const ValueSummary& summary) {
    if (summary.count < 2 || !(summary.median > 0.0)) return std::nullopt;
    return 100.0 * 0.5 * (summary.high - summary.low) / summary.median;
}
