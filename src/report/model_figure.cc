#include "report/model_figure.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "phase_family.h"
#include "report/plot_svg.h"
#include "report/population_style.h"
#include "report/text_width.h"

namespace {

constexpr const char* model_colour = "#000000";
constexpr const char* reference_colour = "#222222";

// Where a label or mark lies along the x axis, in the figure's pixels.
struct Span {
    double low, high;
    bool meets(const Span& other, double gap) const {
        return low < other.high + gap && other.low < high + gap;
    }
};

// A label's box in the figure's pixels.
struct Box {
    double left, top, right, bottom;
    bool meets(const Box& other) const {
        return left < other.right + 2.0 && other.left < right + 2.0 && top < other.bottom &&
               other.top < bottom;
    }
};

// The figure's SVG before its closing tag, so that what is drawn here lies
// over the events and the axes.
void insert_before_end(std::string& svg, const std::string& part) {
    const std::size_t end = svg.rfind("</svg>");
    if (end == std::string::npos) return;
    svg.insert(end, part);
}

// The pixel column of raw value `x` along the figure's x axis; absent off the axis.
std::optional<double> x_pixel(const FigureDrawing& figure, double x) {
    const double fraction = axis_fraction(figure.x, x);
    if (!(fraction >= 0.0 && fraction <= 1.0)) return std::nullopt;
    return figure.area.left + fraction * figure.area.width;
}

std::optional<double> y_pixel(const FigureDrawing& figure, double y) {
    const double fraction = axis_fraction(figure.y, y);
    if (!(fraction >= 0.0 && fraction <= 1.0)) return std::nullopt;
    return figure.area.top + figure.area.height - fraction * figure.area.height;
}

// A label with a white halo, readable over bars and rasters.
std::string label_text(double x, double y, const std::string& anchor, const std::string& text,
                       double font) {
    std::string svg;
    append_parts(svg, "<text x=\"", svg_number(x), "\" y=\"", svg_number(y), "\" text-anchor=\"",
                 anchor, "\" font-size=\"", svg_number(font),
                 "\" fill=\"#000000\" stroke=\"#FFFFFF\" stroke-width=\"3\" "
                 "paint-order=\"stroke\">",
                 text, "</text>");
    return svg;
}

// The model's expected events in each bin of the histogram's axis, by part.
struct ModelBins {
    std::vector<double> g1, s, g2m, total;
};

ModelBins model_bins(const FigureDrawing& histogram, const DnaModelCurve& curve) {
    ModelBins bins;
    const std::size_t n = histogram.bins;
    const double width = (histogram.x.high - histogram.x.low) / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double low =
            raw_value(histogram.x.transform, histogram.x.low + width * static_cast<double>(k));
        const double high =
            raw_value(histogram.x.transform, histogram.x.low + width * static_cast<double>(k + 1));
        DnaModelEvents events;
        if (std::isfinite(low) && std::isfinite(high) && low <= high) {
            events = dna_model_events_between(curve, low, high);
        }
        bins.g1.push_back(events.g1);
        bins.s.push_back(events.s);
        bins.g2m.push_back(events.g2m);
        bins.total.push_back(events.total());
    }
    return bins;
}

// A line through the bins' centres at the height of `counts`, cut at the top
// of the plot.
std::string curve_path(const FigureDrawing& histogram, const std::vector<double>& counts) {
    const PlotArea& area = histogram.area;
    const double bin_pixels = area.width / static_cast<double>(histogram.bins);
    const double scale = area.height / (histogram.y.high - histogram.y.low);
    const double bottom = area.top + area.height;
    std::string path;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const double px = area.left + (static_cast<double>(k) + 0.5) * bin_pixels;
        const double py = std::max(area.top, bottom - counts[k] * scale);
        append_parts(path, k == 0 ? "M" : "L", svg_number(px), " ", svg_number(py));
    }
    return path;
}

std::string dotted_line(double x1, double y1, double x2, double y2) {
    std::string svg;
    append_parts(svg, "<path d=\"M", svg_number(x1), " ", svg_number(y1), "L", svg_number(x2), " ",
                 svg_number(y2), "\" stroke=\"", reference_colour,
                 "\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\" fill=\"none\"/>");
    return svg;
}

}  // namespace

PeakMarks peak_marks(const DnaModel& model, const SampleStatistics& stats) {
    PeakMarks marks;
    if (model.status == DnaModelStatus::fitted) {
        marks.g1 = model.g1_mean;
        marks.g2 = model.g2_mean;
        return marks;
    }
    if (const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
        g1 != nullptr && g1->dna.count > 0) {
        marks.g1 = g1->dna.median;
    }
    for (Phase phase : family_phases(PhaseFamily::g2)) {
        const PopulationStatistics* g2 = find_population(stats, population_kind(phase));
        if (g2 == nullptr || g2->dna.count == 0) continue;
        marks.g2 = g2->dna.median;
        break;
    }
    return marks;
}

void draw_dna_model(FigureDrawing& histogram, const DnaModel& model, const PeakMarks& peaks,
                    std::optional<double> dna_midpoint) {
    const PlotArea& area = histogram.area;
    const double font = area.font;
    std::string svg = "<g class=\"dna-model\">";
    if (dna_midpoint) {
        if (const std::optional<double> px = x_pixel(histogram, *dna_midpoint)) {
            svg += dotted_line(*px, area.top, *px, area.top + area.height);
        }
    }
    if (model.status == DnaModelStatus::fitted && histogram.bins > 0 &&
        histogram.y.high > histogram.y.low) {
        const ModelBins bins = model_bins(histogram, model.curve);
        for (const std::vector<double>* part : {&bins.g1, &bins.s, &bins.g2m}) {
            append_parts(svg, "<path d=\"", curve_path(histogram, *part), "\" stroke=\"",
                         model_colour,
                         "\" stroke-width=\"1\" stroke-dasharray=\"4 2\" fill=\"none\"/>");
        }
        append_parts(svg, "<path d=\"", curve_path(histogram, bins.total), "\" stroke=\"",
                     model_colour, "\" stroke-width=\"1.6\" fill=\"none\"/>");
    }
    // The peaks: a triangle pointing down at the top of the plot, named right
    // of it, or left of it where the name would meet the other peak's mark or
    // name or leave the plot; unnamed where neither side has room.
    const std::pair<const std::optional<double>*, const char*> marks[] = {{&peaks.g1, "G1"},
                                                                          {&peaks.g2, "G2"}};
    const double top = area.top + 1.0;
    const double label_font = tick_font(area);
    std::vector<std::pair<double, const char*>> drawn;  // each mark's pixel column and name
    for (const auto& [value, name] : marks) {
        if (!*value) continue;
        const std::optional<double> px = x_pixel(histogram, **value);
        if (!px) continue;
        append_parts(svg, "<path d=\"M", svg_number(*px - 5.0), " ", svg_number(top),
                     "h10l-5 8z\" fill=\"", model_colour, "\"/>");
        drawn.emplace_back(*px, name);
    }
    std::vector<Span> names;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const auto [px, name] = drawn[k];
        const double width = text_width(name, label_font);
        const auto free = [&](const Span& span) {
            if (span.low < area.left || span.high > area.left + area.width) return false;
            for (std::size_t other = 0; other < drawn.size(); ++other) {
                const Span mark{drawn[other].first - 5.0, drawn[other].first + 5.0};
                if (other != k && mark.meets(span, 2.0)) return false;
            }
            return std::none_of(names.begin(), names.end(),
                                [&](const Span& placed) { return placed.meets(span, 2.0); });
        };
        for (const bool right : {true, false}) {
            const Span span =
                right ? Span{px + 7.0, px + 7.0 + width} : Span{px - 7.0 - width, px - 7.0};
            if (!free(span)) continue;
            names.push_back(span);
            svg += label_text(right ? px + 7.0 : px - 7.0, top + font * 0.8,
                              right ? "start" : "end", name, label_font);
            break;
        }
    }
    svg += "</g>";
    insert_before_end(histogram.svg, svg);
}

void draw_reference_lines(FigureDrawing& figure, std::optional<double> x,
                          const std::string& x_label, std::optional<double> y,
                          const std::string& y_label) {
    const PlotArea& area = figure.area;
    const double font = tick_font(area);
    std::string svg = "<g class=\"naming-references\">";
    const double bottom = area.top + area.height;
    const double right = area.left + area.width;
    // The x line's label at its foot, right of it or else left of it.
    std::optional<Box> x_box;
    if (x) {
        if (const std::optional<double> px = x_pixel(figure, *x)) {
            svg += dotted_line(*px, area.top, *px, bottom);
            const double width = text_width(x_label, font);
            const double baseline = bottom - 4.0;
            const bool right_of = *px + 3.0 + width <= right;
            const double start = right_of ? *px + 3.0 : *px - 3.0 - width;
            if (start >= area.left) {
                x_box = Box{start, baseline - text_ascent(font), start + width,
                            baseline + text_descent(font)};
                svg += label_text(right_of ? *px + 3.0 : *px - 3.0, baseline,
                                  right_of ? "start" : "end", x_label, font);
            }
        }
    }
    // The y line's label at its right end, above it; else where it meets
    // neither the x line's label nor the plot's edges: at its left end, or
    // below the line.
    if (y) {
        if (const std::optional<double> py = y_pixel(figure, *y)) {
            svg += dotted_line(area.left, *py, right, *py);
            const double width = text_width(y_label, font);
            for (const bool above : {true, false}) {
                const double baseline = above ? *py - 4.0 : *py + 4.0 + text_ascent(font);
                if (baseline - text_ascent(font) < area.top ||
                    baseline + text_descent(font) > bottom)
                    continue;
                bool placed = false;
                for (const bool at_right : {true, false}) {
                    const double start = at_right ? right - 3.0 - width : area.left + 3.0;
                    const Box box{start, baseline - text_ascent(font), start + width,
                                  baseline + text_descent(font)};
                    if (start < area.left || (x_box && x_box->meets(box))) continue;
                    svg += label_text(at_right ? right - 3.0 : area.left + 3.0, baseline,
                                      at_right ? "end" : "start", y_label, font);
                    placed = true;
                    break;
                }
                if (placed) break;
            }
        }
    }
    svg += "</g>";
    insert_before_end(figure.svg, svg);
}
