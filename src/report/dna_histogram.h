// The DNA-content histogram, stacked by population, as an SVG figure.
#pragma once

#include <optional>

#include "feature_table.h"
#include "report/axis_scale.h"
#include "report/density_figure.h"
#include "report/plot_svg.h"

// The histogram of the DNA parameter of `table` over `x` (chosen from the
// values, as clustered, when absent): equal bins of three pixels, each bar split into the
// populations in population_order() from the bottom up, so that the outline
// is the histogram of the whole sample.
FigureDrawing dna_histogram(const FeatureTable& table, std::optional<AxisScale> x, FigureSize size);
