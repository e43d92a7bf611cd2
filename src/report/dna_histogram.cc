#include "report/dna_histogram.h"

#include <algorithm>
#include <cmath>

#include "report/event_binning.h"
#include "report/markup_text.h"
#include "report/population_style.h"
#include "report/report_number.h"

namespace {

constexpr int bin_pixels = 3;

}  // namespace

FigureDrawing dna_histogram(const FeatureTable& table, std::optional<AxisScale> x,
                            FigureSize size) {
    constexpr std::size_t dna = position_of(Role::dna);
    FigureDrawing drawing;
    drawing.x = x ? *x : parameter_axis(table, dna, drawn_transform(Role::dna, table.transforms));
    // The plot area leaves room for the count labels, which follow from the
    // bins, whose number follows from the plot area: from the room for short
    // labels, again until the room no longer changes.
    PlotArea area = plot_area(size, bin_pixels);
    std::size_t bins = 0;
    HistogramBins histogram;
    double top_count = 1.0;
    for (int round = 0; round < 3; ++round) {
        bins = static_cast<std::size_t>(area.width) / static_cast<std::size_t>(bin_pixels);
        histogram = bin_histogram(table.params[dna], drawing.x, table.phase, bins);
        std::uint32_t tallest = 0;
        for (std::size_t bin = 0; bin < bins; ++bin) {
            std::uint32_t total = 0;
            for (std::size_t kind = 0; kind < population_kinds; ++kind) {
                total += histogram.count(bin, kind);
            }
            tallest = std::max(tallest, total);
        }
        top_count = std::max(1.0, static_cast<double>(tallest) * 1.05);
        const PlotArea fitted =
            plot_area(size, bin_pixels, drawing.x, AxisScale{identity_transform, 0.0, top_count});
        if (fitted.width == area.width) {
            area = fitted;  // the same bins, the margins maybe a pixel apart
            break;
        }
        if (round == 2) break;  // append_axes still keeps the labels apart
        area = fitted;
    }
    drawing.area = area;
    drawing.bins = bins;
    drawing.events = histogram.events;
    drawing.y = AxisScale{identity_transform, 0.0, top_count};

    const double bin_width_units = (drawing.x.high - drawing.x.low) / static_cast<double>(bins);
    const std::string x_title = axis_title(table, dna, drawing.x.transform);
    const std::string y_title = "Events per bin (width " + format_value(bin_width_units) + ")";

    std::string& svg = drawing.svg;
    svg = svg_start(size, "Histogram of " + x_title + ", stacked by population");
    // Horizontal grid lines at the count ticks, under the bars.
    std::string grid;
    for (const AxisTick& tick : axis_ticks(drawing.y)) {
        if (!tick.labelled || tick.fraction <= 0.0) continue;
        const double py = std::round(area.top + area.height - tick.fraction * area.height) - 0.5;
        append_parts(grid, "M", svg_number(area.left), " ", svg_number(py), "h",
                     svg_number(area.width));
    }
    svg += "<path d=\"" + grid + "\" stroke=\"#E4E4E4\" fill=\"none\"/>";

    // One path per population: a rectangle for each bin where it has events.
    std::vector<double> base(bins, 0.0);
    const double scale = area.height / top_count;
    const double bottom = area.top + area.height;
    for (std::size_t kind : population_order()) {
        std::string path;
        for (std::size_t bin = 0; bin < bins; ++bin) {
            const std::uint32_t count = histogram.count(bin, kind);
            if (count == 0) continue;
            const double y0 = bottom - base[bin] * scale;
            base[bin] += count;
            const double y1 = bottom - base[bin] * scale;
            const double x0 = area.left + static_cast<double>(bin * bin_pixels);
            append_parts(path, "M", svg_number(x0), " ", svg_number(y0), "V", svg_number(y1), "h",
                         std::to_string(bin_pixels), "V", svg_number(y0), "z");
        }
        if (path.empty()) continue;
        svg += "<path fill=\"";
        svg += population_colour(kind);
        svg += "\" d=\"" + path + "\"/>";
    }
    append_axes(svg, area, drawing.x, drawing.y, x_title, y_title);
    svg += "</svg>";
    return drawing;
}
