// Counting events into the cells of a figure, per population kind: the grid of
// a density plot over two axes and the bins of a histogram over one. Counting
// runs in parallel over fixed blocks of events; counts are whole numbers, so
// the result is the same for every thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "column.h"
#include "phase.h"
#include "report/axis_scale.h"

// Where the events of a figure went.
struct BinnedEvents {
    std::size_t drawn = 0;       // counted in a cell
    std::size_t undrawable = 0;  // a missing value, or not positive on a log axis
    std::size_t outside = 0;     // beyond an end of an axis
};

// A density grid: `width` columns left to right, `height` rows from the top
// (the highest y) down.
struct DensityGrid {
    std::size_t width = 0;
    std::size_t height = 0;
    // counts[(row * width + column) * population_kinds + kind]
    std::vector<std::uint32_t> counts;
    BinnedEvents events;

    std::uint32_t count(std::size_t column, std::size_t row, std::size_t kind) const;
};

// Counts event i (of `phases`, one per event) into the cell of (x[i], y[i]).
DensityGrid bin_density(const Column& x, const AxisScale& x_scale, const Column& y,
                        const AxisScale& y_scale, const std::vector<std::optional<Phase>>& phases,
                        std::size_t width, std::size_t height);

// A cell of a density grid that holds events: its counter's index in
// DensityGrid::counts, and the count.
struct SparseCount {
    std::uint32_t index = 0;
    std::uint32_t count = 0;

    bool operator==(const SparseCount&) const = default;
};

// The counts of a density grid that are not 0, in index order.
struct SparseDensity {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<SparseCount> cells;
    BinnedEvents events;
};

// The same counts as bin_density, without the grid: its memory grows with
// the cells that hold events, not with the grid.
SparseDensity bin_density_sparse(const Column& x, const AxisScale& x_scale, const Column& y,
                                 const AxisScale& y_scale,
                                 const std::vector<std::optional<Phase>>& phases, std::size_t width,
                                 std::size_t height);

// A histogram: `bins` equal bins from the axis's low end to its high end.
struct HistogramBins {
    std::size_t bins = 0;
    std::vector<std::uint32_t> counts;  // counts[bin * population_kinds + kind]
    BinnedEvents events;

    std::uint32_t count(std::size_t bin, std::size_t kind) const;
};

HistogramBins bin_histogram(const Column& x, const AxisScale& x_scale,
                            const std::vector<std::optional<Phase>>& phases, std::size_t bins);

// The cell of a fraction along an axis of `cells` cells: floor(fraction *
// cells), the high end in the last cell; nullopt beyond either end.
std::optional<std::size_t> cell_of(double fraction, std::size_t cells);
