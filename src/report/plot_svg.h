// The frame of a figure in SVG: the plot area inside a figure of a given
// size, the axes with their ticks, tick labels and titles.
//
// A figure follows the report's rules for text by taking its plot area from
// plot_area with its axes (room on the left for the widest y label, on the
// right for half the widest x label) and drawing its frame with append_axes
// (tick labels thinned until they do not touch, titles shrunk to their room),
// and by writing any text of its own at area.font or tick_font(area) at least.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/axis_scale.h"

// A figure's size in CSS pixels (the units of its viewBox).
struct FigureSize {
    int width = 480;
    int height = 360;
};

// The plot area inside a figure, in the figure's pixels, and the text size
// that goes with the figure's size.
struct PlotArea {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double font = 12.0;  // axis titles; tick labels at tick_font
    FigureSize size;     // the whole figure
};

// The text size of a figure of `size`: 13.5 pixels for the report's figures,
// 11 for thumbnails narrower than 360, so that both stay readable where the
// page shows them (at most 480 and at least 300 pixels wide).
double figure_font(FigureSize size);

// The tick labels' size: a little under the titles'.
double tick_font(const PlotArea& area);

// The plot area of `size`, with room for tick labels and axis titles on the
// left and below; its width and height are whole multiples of `cell` pixels.
// This one leaves room for labels of up to five characters.
PlotArea plot_area(FigureSize size, int cell = 1);

// The same with room for the labels of the axes `x` and `y`: on the left for
// the widest y label, the y title beside it; on the right for half the widest
// x label.
PlotArea plot_area(FigureSize size, int cell, const AxisScale& x, const AxisScale& y);

// "<svg ...>" for a figure of `size`, described by `label` for screen readers.
std::string svg_start(FigureSize size, std::string_view label);

// The axes of `area`: a frame, ticks and the labels that fit (fitted_ticks),
// and the titles (markup, already escaped) below the x axis and left of the y
// axis, each pressed into its room when its text is longer.
void append_axes(std::string& svg, const PlotArea& area, const AxisScale& x, const AxisScale& y,
                 std::string_view x_title, std::string_view y_title);

// A coordinate as the figures write it: one decimal, no exponent.
std::string svg_number(double x);

// Appends every part to `out` in turn.
template <typename... Parts>
void append_parts(std::string& out, const Parts&... parts) {
    ((out += parts), ...);
}
