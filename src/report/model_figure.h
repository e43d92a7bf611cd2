// What the figures draw over the events so that a phase name can be
// understood at a glance: the DNA model's curve over the DNA histogram, the
// G1 and G2 peak positions, and the references that phase naming compared
// every cluster's mean with (the means of all clustered events).
#pragma once

#include <optional>
#include <string>

#include "dna_model/dna_model.h"
#include "report/density_figure.h"
#include "report/sample_statistics.h"

// Where the G1 and G2 peaks lie (raw DNA units), and from what.
struct PeakMarks {
    std::optional<double> g1;
    std::optional<double> g2;
};

// The peaks of the DNA model when it was fitted, else the DNA medians of the
// G1 population and of the first G2-family population found.
PeakMarks peak_marks(const DnaModel& model, const SampleStatistics& stats);

// Draws over `histogram` (as dna_histogram drew it): the fitted model's
// expected events in each of its bins, as a line for the whole model and
// dashed lines for its G1, S and G2M parts (nothing for a model that was not
// fitted); a mark at each peak of `peaks`; and a dotted line at the DNA
// midpoint (raw units), when given.
void draw_dna_model(FigureDrawing& histogram, const DnaModel& model, const PeakMarks& peaks,
                    std::optional<double> dna_midpoint);

// Draws dotted reference lines over a density figure: a vertical one at `x`
// and a horizontal one at `y` (raw units, each when given and on its axis),
// labelled `x_label` and `y_label`.
void draw_reference_lines(FigureDrawing& figure, std::optional<double> x,
                          const std::string& x_label, std::optional<double> y,
                          const std::string& y_label);
