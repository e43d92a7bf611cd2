// A density plot kept to be drawn later over other axes: the batch's
// thumbnails share their axes across the samples of a plate, which are known
// only once every sample has been classified and its events let go. A sketch
// keeps the counts of a fine grid over the sample's own axes, only the cells
// that hold events, so that what a sample keeps stays small whatever its
// number of events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "report/density_figure.h"

struct DensitySketch {
    AxisScale x;  // the sample's own axes, as density_figure chooses them
    AxisScale y;
    std::size_t width = 0;  // the fine grid's columns and rows
    std::size_t height = 0;
    // The cells that hold events, in index order: (row * width + column) *
    // population_kinds + kind, rows from the top.
    std::vector<SparseCount> cells;
    std::size_t events = 0;  // the sample's events
    BinnedEvents binned;     // where they went on the sample's own axes
    std::string x_title;     // markup, as axis_title gives it
    std::string y_title;
};

// The fine grid's size: four times as many cells across and up as a
// thumbnail draws, so that drawing over wider axes moves each count by at
// most a quarter of a drawn cell.
inline constexpr std::size_t sketch_columns = 480;
inline constexpr std::size_t sketch_rows = 360;

// The sketch of `axes` for `table` (parameters and phases).
DensitySketch density_sketch(const FeatureTable& table, const FigureAxes& axes);

// One axis for all the sketches' axes (on the same transform): from the
// lowest of their low ends to the highest of their high ends, so that every
// sample's dense range stays in view. The first one's transform; 0 to 1 with
// none.
AxisScale shared_axis(std::span<const AxisScale> axes);

// The density plot of `sketch` over the axes `x` and `y` at `size`, as
// density_figure draws it: each fine cell counted into the drawn cell that
// holds its centre; cells beyond the axes are left out. The figure's events
// are those of the sketch, with those that the sketch kept but these axes
// leave out counted as outside.
FigureDrawing sketch_figure(const DensitySketch& sketch, const AxisScale& x, const AxisScale& y,
                            FigureSize size);
