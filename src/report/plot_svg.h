// The frame of a figure in SVG: the plot area inside a figure of a given
// size, the axes with their ticks, tick labels and titles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/axis_scale.h"

// A figure's size in CSS pixels.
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
    double font = 12.0;
};

// The plot area of `size`, with room for tick labels and axis titles on the
// left and below; its width and height are whole multiples of `cell` pixels.
PlotArea plot_area(FigureSize size, int cell = 1);

// "<svg ...>" for a figure of `size`, described by `label` for screen readers.
std::string svg_start(FigureSize size, std::string_view label);

// The axes of `area`: a frame, ticks and their labels from axis_ticks, and the
// titles (markup, already escaped) below the x axis and left of the y axis.
void append_axes(std::string& svg, const PlotArea& area, const AxisScale& x, const AxisScale& y,
                 std::string_view x_title, std::string_view y_title);

// A coordinate as the figures write it: one decimal, no exponent.
std::string svg_number(double x);

// Appends every part to `out` in turn.
template <typename... Parts>
void append_parts(std::string& out, const Parts&... parts) {
    ((out += parts), ...);
}
