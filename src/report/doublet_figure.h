// The doublet gate as a figure: the DNA area against the pulse height or
// width that the gate read, coloured by population like the density plots,
// with the gate's line and the side of the doublets shaded.
#pragma once

#include "feature_table.h"
#include "report/axis_scale.h"
#include "report/density_figure.h"
#include "report/plot_svg.h"

// The figure of `table`'s doublet gate (which it must have): the pulse column
// across, the DNA area up over `dna_axis`, both linear. Singlets and doublets
// are told apart by the gate's line: a height gate is the line area =
// height x e^limit through the origin, with the doublets above it; a width
// gate the width e^limit, with the doublets right of it.
FigureDrawing doublet_figure(const FeatureTable& table, const AxisScale& dna_axis, FigureSize size);

// Where the gate's line crosses the plot, in axis fractions (0 to 1 from the
// low ends): its two ends inside the plot, or none when it misses it. The
// doublets' side of the plot, as a polygon in the same fractions (empty when
// the gate leaves no part of the plot to the doublets).
struct GateOutline {
    bool crosses = false;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    std::vector<std::pair<double, double>> doublet_side;
};
GateOutline gate_outline(const DoubletGate& gate, const AxisScale& pulse_axis,
                         const AxisScale& dna_axis);
