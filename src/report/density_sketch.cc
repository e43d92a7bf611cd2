/*
 * Boils a sample down to the occupied cells of a fine grid, then redraws those counts over
 * whatever axes are asked for, without needing the events again. density_sketch bins the table
 * once and keeps counts, axes and titles. shared_axis joins the axes of several sketches, so it
 * can run once those sketches exist. sketch_figure then moves each fine cell's count as a whole
 * into a coarser drawn grid and hands that to density_svg.
 */
#include "report/density_sketch.h"

#include <algorithm>
#include <utility>

#include "report/population_style.h"

DensitySketch density_sketch(const FeatureTable& table, const FigureAxes& axes) {
    DensitySketch sketch;
    // A scale given in `axes` wins over one chosen from the column. The titles below take their
    // transform from the resulting scale, so they match it in either case.
    sketch.x = axes.x_scale ? *axes.x_scale : parameter_axis(table, axes.x_param, axes.x_transform);
    sketch.y = axes.y_scale ? *axes.y_scale : parameter_axis(table, axes.y_param, axes.y_transform);
    sketch.width = sketch_columns;
    sketch.height = sketch_rows;
    sketch.events = table.num_events;
    sketch.x_title = axis_title(table, axes.x_param, sketch.x.transform);
    sketch.y_title = axis_title(table, axes.y_param, sketch.y.transform);
    SparseDensity density =
        bin_density_sparse(table.params[axes.x_param], sketch.x, table.params[axes.y_param],
                           sketch.y, table.phase, sketch.width, sketch.height);
    sketch.binned = density.events;
    sketch.cells = std::move(density.cells);
    // The cells were appended one at a time and may hold spare capacity, which would otherwise
    // stay allocated as long as the sketch does.
    sketch.cells.shrink_to_fit();
    return sketch;
}

AxisScale shared_axis(std::span<const AxisScale> axes) {
    if (axes.empty()) return AxisScale{};
    AxisScale shared = axes.front();
    // Only the ends are merged. Ends on different transforms would be compared in different units,
    // hence the need for one common transform.
    for (const AxisScale& axis : axes) {
        shared.low = std::min(shared.low, axis.low);
        shared.high = std::max(shared.high, axis.high);
    }
    return shared;
}

namespace {

// Where the centre of cell `cell` of `cells` along `own` falls along `drawn`,
// as a fraction of it.
double centre_fraction(const AxisScale& own, const AxisScale& drawn, std::size_t cell,
                       std::size_t cells) {
    // For example, cell 1 of 4 on an axis from 0 to 100 has its centre at 37.5, which is 0.1875 of
    // a drawn axis from 0 to 200.
    const double at = own.low + (own.high - own.low) * (static_cast<double>(cell) + 0.5) /
                                    static_cast<double>(cells);
    return (at - drawn.low) / (drawn.high - drawn.low);
}

}  // namespace

FigureDrawing sketch_figure(const DensitySketch& sketch, const AxisScale& x, const AxisScale& y,
                            FigureSize size) {
    FigureDrawing drawing;
    drawing.x = x;
    drawing.y = y;
    // Thumbnails need no cell finer than two pixels; the sketch's cells stay
    // at least four times finer than the drawn ones.
    const int cell = std::max(2, density_cell_pixels(sketch.events));
    const PlotArea area = plot_area(size, cell, x, y);
    drawing.area = area;
    DensityGrid grid;
    grid.width = static_cast<std::size_t>(area.width) / static_cast<std::size_t>(cell);
    grid.height = static_cast<std::size_t>(area.height) / static_cast<std::size_t>(cell);
    grid.counts.assign(grid.width * grid.height * population_kinds, 0);
    // Starts from the sketch's own totals. The loop over the cells only moves counts from drawn to
    // outside, so the sum of the two stays the same.
    grid.events = sketch.binned;

    // The drawn column of every sketch column, and row of every sketch row.
    std::vector<std::optional<std::size_t>> columns(sketch.width);
    for (std::size_t c = 0; c < sketch.width; ++c) {
        columns[c] = cell_of(centre_fraction(sketch.x, x, c, sketch.width), grid.width);
    }
    std::vector<std::optional<std::size_t>> rows(sketch.height);
    for (std::size_t r = 0; r < sketch.height; ++r) {
        // Rows run from the top but fractions from the low end, so the row is flipped on the way
        // in and again on the way out. Over the sketch's own axis, row 0 of 360 becomes cell 359
        // from the bottom and lands in drawn row 0.
        const std::optional<std::size_t> from_bottom = cell_of(
            centre_fraction(sketch.y, y, sketch.height - 1 - r, sketch.height), grid.height);
        if (from_bottom) rows[r] = grid.height - 1 - *from_bottom;
    }
    for (const SparseCount& c : sketch.cells) {
        const std::size_t kind = c.index % population_kinds;
        // With 480 columns, place 965 is column 5 of row 2, as 965 = 2 * 480 + 5.
        const std::size_t place = c.index / population_kinds;
        const std::optional<std::size_t>& column = columns[place % sketch.width];
        const std::optional<std::size_t>& row = rows[place / sketch.width];
        if (!column || !row) {
            // This cannot go below zero: drawn began as the sum of these same cell counts.
            grid.events.drawn -= c.count;
            grid.events.outside += c.count;
            continue;
        }
        grid.counts[(*row * grid.width + *column) * population_kinds + kind] += c.count;
    }
    drawing.events = grid.events;
    drawing.svg = density_svg(grid, area, x, y, sketch.x_title, sketch.y_title);
    return drawing;
}
