#include "report/event_binning.h"

#include <cmath>

#include <algorithm>
#include <functional>

#include "parallel/for_each_index.h"
#include "parallel/parallel_sort.h"
#include "report/column_values.h"
#include "report/population_style.h"

namespace {

// Events per block of the parallel pass: below it the pass runs on one thread.
constexpr std::size_t block_events = 16384;

// The code of an event that is counted nowhere.
constexpr std::uint32_t undrawable_code = 0xFFFFFFFF;
constexpr std::uint32_t outside_code = 0xFFFFFFFE;

// Fills codes[i] for every event: its counter's index, or one of the two marks.
// `code_of` must not throw: it runs inside the parallel pass.
template <typename CodeOf>
std::vector<std::uint32_t> event_codes(std::size_t n, CodeOf code_of) {
    std::vector<std::uint32_t> codes(n);
    const std::size_t blocks = (n + block_events - 1) / block_events;
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        const std::size_t end = std::min(n, (b + 1) * block_events);
        for (std::size_t i = b * block_events; i != end; ++i) codes[i] = code_of(i);
    });
    return codes;
}

BinnedEvents count_codes(const std::vector<std::uint32_t>& codes,
                         std::vector<std::uint32_t>& counts) {
    BinnedEvents events;
    for (std::uint32_t code : codes) {
        if (code == undrawable_code) {
            ++events.undrawable;
        } else if (code == outside_code) {
            ++events.outside;
        } else {
            ++counts[code];
            ++events.drawn;
        }
    }
    return events;
}

}  // namespace

std::optional<std::size_t> cell_of(double fraction, std::size_t cells) {
    if (!(fraction >= 0.0 && fraction <= 1.0)) return std::nullopt;
    const auto cell = static_cast<std::size_t>(fraction * static_cast<double>(cells));
    return cell < cells ? cell : cells - 1;
}

std::uint32_t DensityGrid::count(std::size_t column, std::size_t row, std::size_t kind) const {
    return counts[(row * width + column) * population_kinds + kind];
}

std::uint32_t HistogramBins::count(std::size_t bin, std::size_t kind) const {
    return counts[bin * population_kinds + kind];
}

namespace {

// Every event's density code: its counter's index in a grid of `width` by
// `height` cells, or one of the two marks.
std::vector<std::uint32_t> density_codes(const Column& x, const AxisScale& x_scale, const Column& y,
                                         const AxisScale& y_scale,
                                         const std::vector<std::optional<Phase>>& phases,
                                         std::size_t width, std::size_t height) {
    return event_codes(phases.size(), [&](std::size_t i) {
        const double fx = axis_fraction(x_scale, column_value(x, i));
        const double fy = axis_fraction(y_scale, column_value(y, i));
        if (std::isnan(fx) || std::isnan(fy)) return undrawable_code;
        const std::optional<std::size_t> column = cell_of(fx, width);
        const std::optional<std::size_t> from_bottom = cell_of(fy, height);
        if (!column || !from_bottom) return outside_code;
        const std::size_t row = height - 1 - *from_bottom;
        return static_cast<std::uint32_t>((row * width + *column) * population_kinds +
                                          population_kind(phases[i]));
    });
}

}  // namespace

DensityGrid bin_density(const Column& x, const AxisScale& x_scale, const Column& y,
                        const AxisScale& y_scale, const std::vector<std::optional<Phase>>& phases,
                        std::size_t width, std::size_t height) {
    DensityGrid grid;
    grid.width = width;
    grid.height = height;
    grid.counts.assign(width * height * population_kinds, 0);
    grid.events =
        count_codes(density_codes(x, x_scale, y, y_scale, phases, width, height), grid.counts);
    return grid;
}

SparseDensity bin_density_sparse(const Column& x, const AxisScale& x_scale, const Column& y,
                                 const AxisScale& y_scale,
                                 const std::vector<std::optional<Phase>>& phases, std::size_t width,
                                 std::size_t height) {
    SparseDensity density;
    density.width = width;
    density.height = height;
    std::vector<std::uint32_t> codes = density_codes(x, x_scale, y, y_scale, phases, width, height);
    // Equal codes are equal values: any order of them is the same result.
    parallel_sort(codes.begin(), codes.end(), std::less<>());
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t end = i + 1;
        while (end < codes.size() && codes[end] == codes[i]) ++end;
        const auto count = static_cast<std::uint32_t>(end - i);
        if (codes[i] == undrawable_code) {
            density.events.undrawable += count;
        } else if (codes[i] == outside_code) {
            density.events.outside += count;
        } else {
            density.cells.push_back({codes[i], count});
            density.events.drawn += count;
        }
        i = end;
    }
    return density;
}

HistogramBins bin_histogram(const Column& x, const AxisScale& x_scale,
                            const std::vector<std::optional<Phase>>& phases, std::size_t bins) {
    HistogramBins histogram;
    histogram.bins = bins;
    histogram.counts.assign(bins * population_kinds, 0);
    const std::vector<std::uint32_t> codes = event_codes(phases.size(), [&](std::size_t i) {
        const double fx = axis_fraction(x_scale, column_value(x, i));
        if (std::isnan(fx)) return undrawable_code;
        const std::optional<std::size_t> bin = cell_of(fx, bins);
        if (!bin) return outside_code;
        return static_cast<std::uint32_t>(*bin * population_kinds + population_kind(phases[i]));
    });
    histogram.events = count_codes(codes, histogram.counts);
    return histogram;
}
