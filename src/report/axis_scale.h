// Axes of the report's figures: the range a parameter is drawn over, on the
// scale of a transform (value_transform.h: linear, logarithmic, arcsinh), and
// the ticks along it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "value_transform.h"

struct AxisScale {
    Transform transform;  // the axis is drawn over the transformed values
    double low = 0.0;     // the axis ends, in drawn units (the logarithm on a log axis,
                          // arcsinh(x / C) on an arcsinh axis)
    double high = 1.0;

    bool operator==(const AxisScale&) const = default;
};

// Where `value` (raw units) falls along the axis, 0 at `low` and 1 at `high`;
// NaN when it cannot be drawn (missing, or without a transformed value, as a
// value of 0 or below on a log axis). Values beyond the ends give fractions
// outside [0, 1].
double axis_fraction(const AxisScale& scale, double value);

// An axis over drawn values (the caller's copy, reordered), from where the
// values lie dense: between the 0.1st and the 99.9th percentile, from the
// first to the last bin that holds at least 0.05% of the values (bins of a
// thirty-second of the central 90% range), but never leaving out more than
// the 2% beyond the 2nd and the 98th percentile on a side. A heavy tail thins
// out and is left beyond the ends (the figures count what they cannot draw);
// a small population apart from the rest is dense and stays. The range is
// widened by a twentieth of its span on each side, but never beyond the
// smallest and largest value. A linear axis whose values are all positive
// starts at 0 unless they all lie far from it (smallest above half the
// largest), as DNA content is read from zero. With no values the axis is 0 to
// 1; with one distinct value it spans that value plus and minus one (or a
// millionth of it, for large values; a tenth of it on a log axis).
AxisScale choose_axis(std::vector<double>& drawn, Transform transform);

struct AxisTick {
    double fraction = 0.0;     // where along the axis
    double value = 0.0;        // the raw value at the tick
    bool labelled = false;     // a major tick with a label
    std::string label;         // on a log axis at a power of ten: the "10"
    std::optional<int> power;  // the power of ten written as a superscript
};

// Ticks for `scale`: on a linear axis at multiples of 1, 2 or 5 times a power
// of ten, about five labelled; on a log axis at every power of ten (labelled
// 10 with the power as superscript) with unlabelled ticks at 2 to 9 times it,
// or at 1, 2 and 5 times powers of ten (labelled in plain numbers) when the
// axis spans less than two powers of ten; on an arcsinh axis at 0 and at
// plus and minus every power of ten that stands clear of 0 (labelled as on a
// log axis, "-10" with the power below 0), with unlabelled ticks at 2 to 9
// times them where they do not crowd, or at plain steps in raw units when
// fewer than two powers lie on either side of 0. An axis whose ends are not
// finite, or too far apart for its steps, gets no ticks.
std::vector<AxisTick> axis_ticks(const AxisScale& scale);

// The tick spacing of a linear axis from `low` to `high`: 1, 2 or 5 times a
// power of ten, the one whose count of steps lies nearest five (three to seven
// where one does).
double linear_tick_step(double low, double high);
