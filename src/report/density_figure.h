// A density plot of one parameter against another, coloured by population:
// a raster (one cell per few pixels, whatever the number of events) inside an
// SVG figure with its axes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "feature_table.h"
#include "report/axis_scale.h"
#include "report/event_binning.h"
#include "report/plot_svg.h"
#include "report/png_image.h"

// Which parameters a figure draws, by position in the selection, and on
// which scale.
struct FigureAxes {
    std::size_t x_param = 0;
    Transform x_transform;
    std::size_t y_param = 0;
    Transform y_transform;
    // Fixed axis ends (for figures that must share them); chosen from the
    // values when absent.
    std::optional<AxisScale> x_scale;
    std::optional<AxisScale> y_scale;
};

// The scale a figure draws a role on: the role's transform as clustered
// (`transforms`), except that a mitosis marker clustered as read is drawn on
// a log scale, where its positive cells stand decades apart from the others,
// or on the S marker's arcsinh scale when the run chose one (counts that can
// be 0, which a log scale cannot show).
Transform drawn_transform(Role role, const RoleTransforms& transforms);

// DNA across, the S marker up, both as clustered.
FigureAxes dna_s_marker_axes(const RoleTransforms& transforms);
// DNA as clustered across, the mitosis marker up, as drawn_transform draws it.
FigureAxes dna_mitosis_axes(const RoleTransforms& transforms);

// The axis of parameter `param` of `table` over its values under
// `transform`, as choose_axis picks it.
AxisScale parameter_axis(const FeatureTable& table, std::size_t param, Transform transform);

// The axis title of parameter `param`: its column name, its role and the
// scale: "DAPI-A (DNA, linear)".
std::string axis_title(const FeatureTable& table, std::size_t param, Transform transform);

struct FigureDrawing {
    std::string svg;
    BinnedEvents events;  // how many events the figure shows, and why others are not
    AxisScale x;
    AxisScale y;
    PlotArea area;         // where the data are drawn, in the figure's pixels
    std::size_t bins = 0;  // a histogram's bins across the area (0 for other figures)
};

// The density plot of `axes` for `table` (parameters and phases) at `size`.
// Each cell takes the colour of the population with most events in it (the
// first in population_order() among equals); its opacity grows with the
// logarithm of one more than that count, relative to the population's densest
// cell, so that small populations stay as visible as large ones.
FigureDrawing density_figure(const FeatureTable& table, const FigureAxes& axes, FigureSize size);

// Pixels per cell of a density plot of `events` events: larger cells for
// fewer events, so that a sparse sample still reads as a density and a large
// one shows its detail.
int density_cell_pixels(std::size_t events);

// The SVG of a density plot: `grid` (its cells filling `area`) drawn as
// density_pixels colours it, with the axes `x` and `y` and their titles
// (markup).
std::string density_svg(const DensityGrid& grid, const PlotArea& area, const AxisScale& x,
                        const AxisScale& y, std::string_view x_title, std::string_view y_title);

// The pixels of `grid`, as density_figure colours them; empty cells transparent.
RgbaImage density_pixels(const DensityGrid& grid);

// Those pixels as an SVG image filling `area`, each cell a sharp block.
std::string density_image(const DensityGrid& grid, const PlotArea& area);
