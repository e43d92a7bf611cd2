#include "report/axis_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "report/report_number.h"
#include "report/value_summary.h"

namespace {

// The axis never runs beyond these percentiles (the 0.1st and 99.9th) ...
constexpr double tail_quantile = 0.001;
// ... nor leaves out more than the 2% of the values beyond these on a side ...
constexpr double kept_quantile = 0.02;
// ... and measures how dense the values lie in twentieths of the range of
// the central 90% (from the 5th to the 95th percentile): a thirty-second of it.
constexpr double core_quantile = 0.05;
constexpr double bins_per_core = 32.0;
// A bin is dense when it holds at least this share of the values (and two).
constexpr double dense_share = 0.0005;
constexpr std::size_t most_bins = 4096;
// More ticks than this on one axis means the ends are beyond what doubles can step
// through; such an axis gets none.
constexpr double max_ticks = 1000.0;

double ln_power_of_ten(int k) { return static_cast<double>(k) * std::numbers::ln10; }

int decimals_for(double step) {
    return step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

// Ticks at multiples of `step` in raw units between raw_low and raw_high, placed by `place`.
template <typename Place>
std::vector<AxisTick> multiples(double raw_low, double raw_high, double step, Place place) {
    std::vector<AxisTick> ticks;
    const int decimals = decimals_for(step);
    const double first = std::ceil(raw_low / step - 1e-9);
    const double last = std::floor(raw_high / step + 1e-9);
    if (!(last - first < max_ticks)) return ticks;
    const auto count = static_cast<int>(last - first);
    for (int i = 0; i <= count; ++i) {
        const double value = (first + i) * step;
        AxisTick tick;
        tick.fraction = place(value);
        tick.value = value;
        tick.labelled = true;
        tick.label = format_grouped(value, decimals);
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<AxisTick> log_ticks(const AxisScale& scale) {
    const double span = scale.high - scale.low;
    auto place = [&](double value) { return (std::log(value) - scale.low) / span; };
    auto inside = [&](double ln_value) {
        return ln_value >= scale.low - 1e-9 && ln_value <= scale.high + 1e-9;
    };
    const int first = static_cast<int>(std::floor(scale.low / std::numbers::ln10));
    const int last = static_cast<int>(std::ceil(scale.high / std::numbers::ln10));
    std::vector<AxisTick> ticks;

    int decades = 0;
    for (int k = first; k <= last; ++k) decades += inside(ln_power_of_ten(k)) ? 1 : 0;
    if (decades >= 2) {
        for (int k = first; k <= last; ++k) {
            for (int j = 1; j <= 9; ++j) {
                const double ln_value = ln_power_of_ten(k) + std::log(static_cast<double>(j));
                if (!inside(ln_value)) continue;
                AxisTick tick;
                tick.fraction = (ln_value - scale.low) / span;
                tick.value = j * std::pow(10.0, k);
                tick.labelled = j == 1;
                if (j == 1) {
                    tick.label = "10";
                    tick.power = k;
                }
                ticks.push_back(tick);
            }
        }
        return ticks;
    }

    for (int k = first; k <= last; ++k) {
        for (int j : {1, 2, 5}) {
            const double ln_value = ln_power_of_ten(k) + std::log(static_cast<double>(j));
            if (!inside(ln_value)) continue;
            AxisTick tick;
            tick.fraction = (ln_value - scale.low) / span;
            tick.value = j * std::pow(10.0, k);
            tick.labelled = true;
            tick.label = format_grouped(tick.value, std::max(0, -k));
            ticks.push_back(tick);
        }
    }
    if (ticks.size() >= 3) return ticks;
    // A narrow log axis: plain steps in raw units, placed on the log scale.
    const double raw_low = std::exp(scale.low);
    const double raw_high = std::exp(scale.high);
    return multiples(raw_low, raw_high, linear_tick_step(raw_low, raw_high), place);
}

struct DenseRange {
    bool found = false;
    double low = 0.0;
    double high = 0.0;
};

// From the first to the last dense bin between `low` and `high`, in bins of
// a thirty-second of `core` (the central 90% range): where the values lie
// thick enough to be a population, not the thin reach of a heavy tail. A
// small population apart from the rest (mitotic cells high in their marker)
// is dense in its own bins and stays inside.
DenseRange dense_range(const std::vector<double>& drawn, double low, double high, double core) {
    DenseRange range;
    if (!(core > 0.0) || !(high > low)) return range;
    const double wanted = std::ceil((high - low) / (core / bins_per_core));
    const auto bins = static_cast<std::size_t>(
        std::clamp(std::isfinite(wanted) ? wanted : 0.0, 1.0, static_cast<double>(most_bins)));
    const double width = (high - low) / static_cast<double>(bins);
    if (!(width > 0.0) || !std::isfinite(width)) return range;
    std::vector<std::size_t> counts(bins, 0);
    for (double x : drawn) {
        if (!(x >= low && x <= high)) continue;
        const auto bin = static_cast<std::size_t>((x - low) / width);
        ++counts[std::min(bin, bins - 1)];
    }
    const double dense = std::max(2.0, dense_share * static_cast<double>(drawn.size()));
    const auto first = std::find_if(counts.begin(), counts.end(),
                                    [&](std::size_t c) { return static_cast<double>(c) >= dense; });
    if (first == counts.end()) return range;
    const auto last = std::find_if(counts.rbegin(), counts.rend(),
                                   [&](std::size_t c) { return static_cast<double>(c) >= dense; });
    range.found = true;
    range.low = low + width * static_cast<double>(first - counts.begin());
    range.high = low + width * static_cast<double>(counts.rend() - last);
    return range;
}

// Ticks of an arcsinh axis: 0, then outward in both directions every power
// of ten from the first that stands clear of 0 (at least a twelfth of the
// axis away), labelled like a log axis, with unlabelled ticks at 2 to 9 times
// each where they do not crowd. Near 0, where arcsinh is linear, that leaves
// one labelled step to the first power; far out the powers stand a decade
// apart as on a log axis. An axis with fewer than two powers on either side
// (a narrow one, or one that stays where arcsinh is nearly linear) gets plain
// steps in raw units instead.
std::vector<AxisTick> arcsinh_ticks(const AxisScale& scale) {
    constexpr int no_power = std::numeric_limits<int>::min();
    const double cofactor = scale.transform.cofactor;
    const double span = scale.high - scale.low;
    auto drawn = [&](double value) { return arcsinh_of(value / cofactor); };
    auto place = [&](double value) { return (drawn(value) - scale.low) / span; };
    auto inside = [&](double at) { return at >= scale.low - 1e-9 && at <= scale.high + 1e-9; };
    const double label_gap = span / 12.0;
    const double minor_gap = label_gap / 5.0;

    std::vector<AxisTick> ticks;
    std::size_t most_powers = 0;  // on either side of 0
    if (inside(0.0)) {
        AxisTick zero;
        zero.fraction = place(0.0);
        zero.labelled = true;
        zero.label = "0";
        ticks.push_back(zero);
    }
    const double farthest = std::max(std::fabs(arcsinh_inverse(scale.low, cofactor)),
                                     std::fabs(arcsinh_inverse(scale.high, cofactor)));
    const double first_clear = cofactor * std::sinh(label_gap);
    if (std::isfinite(farthest) && farthest > 0.0 && first_clear > 0.0 &&
        std::isfinite(first_clear)) {
        int first = static_cast<int>(std::ceil(std::log10(first_clear) - 1e-9));
        const int last = static_cast<int>(std::ceil(std::log10(farthest)));
        first = std::max(first, last - 400);
        for (double sign : {1.0, -1.0}) {
            // Outward from 0: each tick's drawn place and whether it is a power.
            struct Outward {
                double at;     // drawn place
                int power;     // or no_power
                double value;  // raw value
            };
            std::vector<Outward> outward;
            for (int k = first; k <= last; ++k) {
                for (int j = 1; j <= 9; ++j) {
                    const double value = sign * j * std::pow(10.0, k);
                    const double at = drawn(value);
                    const bool crowded =
                        !outward.empty() && std::fabs(at - outward.back().at) < minor_gap;
                    if (j > 1 && crowded) continue;
                    // A power displaces the unlabelled tick just before it.
                    if (j == 1 && crowded && outward.back().power == no_power) outward.pop_back();
                    outward.push_back({at, j == 1 ? k : no_power, value});
                }
            }
            std::size_t powers = 0;
            for (const auto& [at, power, value] : outward) {
                if (!inside(at)) continue;
                powers += power != no_power ? 1 : 0;
                AxisTick tick;
                tick.fraction = (at - scale.low) / span;
                tick.value = value;
                tick.labelled = power != no_power;
                if (tick.labelled) {
                    // Built whole: g++ 12 for ARM64 warns of a false overlap in = "10".
                    tick.label = std::string(sign > 0 ? "10" : "-10");
                    tick.power = power;
                }
                ticks.push_back(tick);
            }
            most_powers = std::max(most_powers, powers);
        }
    }
    std::sort(ticks.begin(), ticks.end(),
              [](const AxisTick& a, const AxisTick& b) { return a.fraction < b.fraction; });
    if (most_powers >= 2) return ticks;
    const double raw_low = arcsinh_inverse(scale.low, cofactor);
    const double raw_high = arcsinh_inverse(scale.high, cofactor);
    return multiples(raw_low, raw_high, linear_tick_step(raw_low, raw_high), place);
}

}  // namespace

double axis_fraction(const AxisScale& scale, double value) {
    const double drawn = transformed_value(scale.transform, value);
    return (drawn - scale.low) / (scale.high - scale.low);
}

AxisScale choose_axis(std::vector<double>& drawn, Transform transform) {
    AxisScale scale;
    scale.transform = transform;
    const bool linear = transform == identity_transform;
    drawn.erase(
        std::remove_if(drawn.begin(), drawn.end(), [](double x) { return !std::isfinite(x); }),
        drawn.end());
    if (drawn.empty()) return scale;
    const auto [min_it, max_it] = std::minmax_element(drawn.begin(), drawn.end());
    const double min = *min_it;
    const double max = *max_it;

    const std::size_t n = drawn.size();
    const std::array<double, 6> levels{tail_quantile,       kept_quantile,
                                       core_quantile,       1.0 - core_quantile,
                                       1.0 - kept_quantile, 1.0 - tail_quantile};
    std::vector<std::size_t> wanted;
    for (double level : levels) {
        const auto below = static_cast<std::size_t>(std::floor(static_cast<double>(n - 1) * level));
        for (std::size_t r : {below, below + 1}) {
            if (r < n && (wanted.empty() || wanted.back() < r)) wanted.push_back(r);
        }
    }
    select_ranks(drawn, wanted);
    const auto quantile = [&](double level) {
        const double h = static_cast<double>(n - 1) * level;
        const auto below = static_cast<std::size_t>(std::floor(h));
        const double weight = h - std::floor(h);
        if (below + 1 >= n || weight == 0.0) return drawn[below];
        return drawn[below] + weight * (drawn[below + 1] - drawn[below]);
    };
    double q_low = quantile(tail_quantile);
    double q_high = quantile(1.0 - tail_quantile);
    if (!(q_high > q_low)) {
        q_low = min;
        q_high = max;
    }
    if (!(q_high > q_low)) {
        const double half = linear ? std::max(1.0, std::fabs(min) * 1e-6) : 0.1;
        scale.low = min - half;
        scale.high = max + half;
        return scale;
    }
    const DenseRange dense =
        dense_range(drawn, q_low, q_high, quantile(1.0 - core_quantile) - quantile(core_quantile));
    if (dense.found) {
        q_low = std::min(dense.low, quantile(kept_quantile));
        q_high = std::max(dense.high, quantile(1.0 - kept_quantile));
    }
    const double span = q_high - q_low;
    const double low_cut = q_low - span / 20.0;
    const double high_cut = q_high + span / 20.0;
    scale.low = min >= low_cut ? min - span / 50.0 : low_cut;
    scale.high = max <= high_cut ? max + span / 50.0 : high_cut;
    // Values near the ends of the doubles: no room around them.
    if (!std::isfinite(scale.low)) scale.low = q_low;
    if (!std::isfinite(scale.high)) scale.high = q_high;
    if (linear && min >= 0.0 && min <= 0.5 * scale.high && scale.low > 0.0) scale.low = 0.0;
    if (linear && min >= 0.0 && scale.low < 0.0) scale.low = 0.0;
    return scale;
}

double linear_tick_step(double low, double high) {
    const double span = high - low;
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double top = std::floor(std::log10(span));
    double best = 0.0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (double e = top - 2.0; e <= top + 1.0; e += 1.0) {
        for (double multiple : {1.0, 2.0, 5.0}) {
            const double step = multiple * std::pow(10.0, e);
            const double steps = span / step;
            const double distance =
                std::fabs(steps - 5.0) + (steps >= 3.0 && steps <= 7.0 ? 0.0 : 100.0);
            if (distance < best_distance) {
                best_distance = distance;
                best = step;
            }
        }
    }
    return best;
}

std::vector<AxisTick> axis_ticks(const AxisScale& scale) {
    if (!(std::isfinite(scale.low) && std::isfinite(scale.high) && scale.high > scale.low))
        return {};
    switch (scale.transform.kind) {
        case TransformKind::identity: break;
        case TransformKind::natural_log: return log_ticks(scale);
        case TransformKind::arcsinh: return arcsinh_ticks(scale);
    }
    const double span = scale.high - scale.low;
    return multiples(scale.low, scale.high, linear_tick_step(scale.low, scale.high),
                     [&](double value) { return (value - scale.low) / span; });
}
