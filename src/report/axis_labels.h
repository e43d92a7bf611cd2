// Which ticks of an axis carry a label: as many as fit along the axis
// without two labels touching or one running past the figure's edge, the
// widths measured from the font size (text_width.h).
#pragma once

#include <vector>

#include "report/axis_scale.h"

// Where an axis's labels stand: under a horizontal axis, centred on their
// ticks, or left of a vertical one, one line high and centred on their ticks.
enum class AxisSide { bottom, left };

// The width of a tick's label at `font` pixels, its superscript power
// included (drawn at four fifths of the size).
double tick_label_width(const AxisTick& tick, double font);

// The widest label that axis_ticks(scale) gives, at `font` pixels; 0 for none.
double widest_tick_label(const AxisScale& scale, double font);

// The room an axis's labels have: its length in pixels, and how far past each
// end (its low and its high end) a label may reach before it leaves the figure.
struct AxisRoom {
    double length = 0.0;
    double before_low = 0.0;
    double after_high = 0.0;
};

// axis_ticks(scale), with labels on every k-th labelled tick only, k the
// smallest of 1, 2, 5, 10, 20, 50, ... at which neighbouring labels stand at
// least a gap apart (half the font across, a fifth of it up the axis); of
// the k ways to take every k-th, the one holding the roundest value (0, or
// the highest power of ten). A label that would still reach past an end of
// its room loses its label. The ticks that lose their label stay, unlabelled.
std::vector<AxisTick> fitted_ticks(const AxisScale& scale, const AxisRoom& room, double font,
                                   AxisSide side);

// The gap that fitted_ticks keeps between neighbouring labels.
double label_gap(double font, AxisSide side);
