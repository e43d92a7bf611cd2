/*
 * Draws the events' DNA area against the gate's pulse column as a density image, with the doublet
 * gate laid over it. The gate is turned into a linear function over axis fractions, whose sign
 * tells the two sides apart. cut_square clips the unit square by that sign, giving gate_outline
 * both the shaded polygon and the ends of the line. doublet_figure bins and outlines over the same
 * two axes, so the line falls where the cells put it, and maps fractions to pixels last.
 */
#include "report/doublet_figure.h"

#include <cmath>
#include <utility>
#include <vector>

#include "report/column_values.h"
#include "report/event_binning.h"
#include "report/markup_text.h"

namespace {

constexpr std::string_view gate_colour = "#B35900";

// Pixels per cell, as the density plots take them.
int cell_pixels(std::size_t events) {
    // The bounds belong to the finer size: 24,999 events get 3 pixels, 25,000 get 2 and 250,000
    // get 1.
    if (events < 25000) return 3;
    if (events < 250000) return 2;
    return 1;
}

using Point = std::pair<double, double>;

// The unit square cut to the half-plane where side(p) > 0, with `side` linear.
template <typename Side>
std::vector<Point> cut_square(Side side) {
    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Point> kept;
    // Walks the edges in order, keeping corners on the positive side and adding a point wherever
    // an edge changes side, so the result is a polygon in drawing order. It is empty when no
    // corner is positive and the whole square when all are.
    for (std::size_t k = 0; k < square.size(); ++k) {
        const Point& a = square[k];
        const Point& b = square[(k + 1) % square.size()];
        const double sa = side(a);
        const double sb = side(b);
        if (sa > 0) kept.push_back(a);
        if ((sa > 0) != (sb > 0)) {
            // Linear interpolation to the zero of `side`: values 3 and -1 give t = 0.75. The
            // divisor cannot be zero, since exactly one of the two values is positive.
            const double t = sa / (sa - sb);
            kept.emplace_back(a.first + t * (b.first - a.first),
                              a.second + t * (b.second - a.second));
        }
    }
    return kept;
}

AxisScale pulse_axis_of(const Column& pulse) {
    std::vector<double> drawn;
    visit_column_values(pulse, [&](const auto& values) {
        drawn.reserve(values.size());
        for (const auto& value : values) drawn.push_back(static_cast<double>(value));
    });
    return choose_axis(drawn, identity_transform);
}

}  // namespace

GateOutline gate_outline(const DoubletGate& gate, const AxisScale& pulse_axis,
                         const AxisScale& dna_axis) {
    GateOutline outline;
    // The limit is stored as a logarithm. Its exponential is the area to height ratio for a height
    // gate and the pulse width itself for a width gate.
    const double factor = std::exp(gate.limit);
    const double pulse_span = pulse_axis.high - pulse_axis.low;
    const double dna_span = dna_axis.high - dna_axis.low;
    // The gate as a line in fractions: side(p) > 0 on the doublets' side.
    double a = 0.0, b = 0.0, c = 0.0;  // side(x, y) = a x + b y + c
    if (gate.measure == PulseMeasure::height) {
        // area > height x factor, with height = low + x span and area likewise.
        a = -factor * pulse_span;
        // With factor 2, height from 0 to 100 and area from 0 to 300, this gives a = -200, b =
        // 300, c = 0. At x = 0.5 the line is at y = 1/3: height 50, area 100.
        b = dna_span;
        c = dna_axis.low - factor * pulse_axis.low;
    } else {
        a = pulse_span;
        // b stays 0, so the line is vertical. With widths from 0 to 200 and a factor of 150 it
        // stands at x = 0.75.
        c = pulse_axis.low - factor;
    }
    auto side = [&](const Point& p) { return a * p.first + b * p.second + c; };
    outline.doublet_side = cut_square(side);
    // The line's ends: where it crosses the square's edges.
    std::vector<Point> ends;
    for (const Point& p : cut_square(side)) {
        // Interpolated points give zero only up to rounding, while kept corners are positive. The
        // tolerance scales with the coefficients, because these carry the units of the axes.
        if (std::fabs(side(p)) <= 1e-12 * (std::fabs(a) + std::fabs(b) + std::fabs(c))) {
            ends.push_back(p);
        }
    }
    if (ends.size() >= 2) {
        outline.crosses = true;
        outline.x0 = ends.front().first;
        outline.y0 = ends.front().second;
        outline.x1 = ends.back().first;
        outline.y1 = ends.back().second;
    }
    return outline;
}

FigureDrawing doublet_figure(const FeatureTable& table, const AxisScale& dna_axis,
                             FigureSize size) {
    // Dereferenced without a check, so the caller must make sure that the table has a gate.
    const DoubletGate& gate = *table.doublet_gate;
    const Column& area_column = table.params[position_of(Role::dna)];
    FigureDrawing drawing;
    drawing.x = pulse_axis_of(gate.pulse);
    drawing.y = dna_axis;

    const int cell = cell_pixels(table.num_events);
    const PlotArea area = plot_area(size, cell);
    const auto columns = static_cast<std::size_t>(area.width) / static_cast<std::size_t>(cell);
    const auto rows = static_cast<std::size_t>(area.height) / static_cast<std::size_t>(cell);
    const DensityGrid grid =
        bin_density(gate.pulse, drawing.x, area_column, drawing.y, table.phase, columns, rows);
    drawing.events = grid.events;

    const std::string measure = gate.measure == PulseMeasure::height ? "height" : "width";
    const std::string x_title = markup_text(gate.pulse.name, 60) + " (" +
                                std::string(role_name(Role::dna)) + " " + measure + ", linear)";
    const std::string y_title = markup_text(area_column.name, 60) + " (" +
                                std::string(role_name(Role::dna)) + " area, linear)";
    std::string& svg = drawing.svg;
    svg = svg_start(
        size, "Density plot of " + y_title + " against " + x_title + ", with the doublet gate");
    // SVG paints later elements over earlier ones, so the order matters: white ground, shading,
    // density image, gate line, then the axes.
    svg += "<rect x=\"" + svg_number(area.left) + "\" y=\"" + svg_number(area.top) + "\" width=\"" +
           svg_number(area.width) + "\" height=\"" + svg_number(area.height) +
           "\" fill=\"#FFFFFF\"/>";
    const GateOutline outline = gate_outline(gate, drawing.x, drawing.y);
    auto px = [&](double fx) { return area.left + fx * area.width; };
    // SVG's y grows downwards, so fraction 1 maps to the top edge of the area.
    auto py = [&](double fy) { return area.top + (1.0 - fy) * area.height; };
    // Fewer than three points enclose no area, so nothing is shaded.
    if (outline.doublet_side.size() >= 3) {
        std::string points;
        for (const auto& [fx, fy] : outline.doublet_side) {
            if (!points.empty()) points += ' ';
            points += svg_number(px(fx)) + "," + svg_number(py(fy));
        }
        svg += "<polygon points=\"" + points + "\" fill=\"" + std::string(gate_colour) +
               "\" fill-opacity=\"0.08\"/>";
    }
    svg += density_image(grid, area);
    if (outline.crosses) {
        svg += "<line x1=\"" + svg_number(px(outline.x0)) + "\" y1=\"" +
               svg_number(py(outline.y0)) + "\" x2=\"" + svg_number(px(outline.x1)) + "\" y2=\"" +
               svg_number(py(outline.y1)) + "\" stroke=\"" + std::string(gate_colour) +
               "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>";
    }
    append_axes(svg, area, drawing.x, drawing.y, x_title, y_title);
    svg += "</svg>";
    return drawing;
}
