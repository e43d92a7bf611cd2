// The doublet gate of a run: two cells that pass the laser together read as
// one event with the DNA of both. Such an event's DNA pulse is longer than a
// single cell's for its area: its area-to-height ratio, or its width, lies
// above the singlets'. The doublet step (doublets/) sets the gate from the
// singlets' own spread and marks the events beyond it; clustering then leaves
// them out, and the report draws the gate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "column.h"

// What the pulse column measures, told by its name (doublets/pulse_measure.h).
enum class PulseMeasure : std::uint8_t {
    height,  // the pulse's peak: a doublet's area is large for its height
    width,   // the pulse's duration: a doublet's width is large
};

// How far above the singlets' median, in their spreads, the gate lies. On a
// normal spread 4 leaves 3 singlets in 100,000 beyond it; the benchmark
// (bench/doublet-gate) and docs/doublets.md give what it catches.
inline constexpr double doublet_limit_spreads = 4.0;

// The smallest spread the gate takes, in natural-log units (a 1% ratio): a
// pulse column of few levels can have no spread at all around its median.
inline constexpr double doublet_min_spread = 0.01;

struct DoubletGate {
    Column pulse;  // the height or width column as read (its name as found)
    PulseMeasure measure = PulseMeasure::height;
    // The gate on the ratio's natural logarithm: ln(area / height) or
    // ln(width). Singlets: their median and spread (the median's distance to
    // their 15.87th percentile, one standard deviation of a normal peak);
    // limit = median + doublet_limit_spreads x spread.
    double median = 0.0;
    double spread = 0.0;
    double limit = 0.0;
    // Events with a DNA area and a pulse value above 0, which the gate judged;
    // the others are kept.
    std::size_t judged = 0;
    std::size_t doublets = 0;
};
