#include "report/plot_svg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/axis_labels.h"
#include "report/report_number.h"
#include "report/text_width.h"

namespace {

constexpr std::string_view axis_colour = "#333333";

double tick_length(double font) { return std::round(font * 0.4); }
// From the end of a tick to its label.
double label_offset(double font) { return font * 0.3; }
// From the y labels to the y title.
double title_gap(double font) { return font * 0.35; }

// A label's box in the figure's pixels.
struct Box {
    double left, top, right, bottom;

    bool meets(const Box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

double left_margin(double font, double widest_y_label) {
    return std::ceil(tick_length(font) + label_offset(font) + widest_y_label + title_gap(font) +
                     text_height(font) + 2.0);
}

PlotArea area_within(FigureSize size, int cell, double left, double right) {
    PlotArea area;
    area.size = size;
    area.font = figure_font(size);
    const double bottom = std::round(area.font * 3.4);
    const double top = std::round(area.font * 0.8);
    const double step = std::max(1, cell);
    area.left = left;
    area.top = top;
    area.width = std::max(step, std::floor((size.width - left - right) / step) * step);
    area.height = std::max(step, std::floor((size.height - top - bottom) / step) * step);
    return area;
}

double default_right(double font) { return std::round(font * 1.4); }

void append_tick_label(std::string& svg, const AxisTick& tick, double x, double y,
                       std::string_view anchor, double font) {
    append_parts(svg, "<text x=\"", svg_number(x), "\" y=\"", svg_number(y), "\" text-anchor=\"",
                 anchor, "\">", tick.label);
    if (tick.power) {
        append_parts(svg, "<tspan dy=\"", svg_number(-0.45 * font), "\" font-size=\"",
                     svg_number(0.8 * font), "\">", std::to_string(*tick.power), "</tspan>");
    }
    svg += "</text>";
}

// textLength for a title longer than its room, so that it is pressed into it.
std::string fitted_length(std::string_view title, double font, double room) {
    if (markup_width(title, font) <= room) return "";
    return " textLength=\"" + svg_number(room) + "\" lengthAdjust=\"spacingAndGlyphs\"";
}

}  // namespace

std::string svg_number(double x) { return format_fixed(x, 1); }

double figure_font(FigureSize size) { return size.width >= 360 ? 13.5 : 11.0; }

double tick_font(const PlotArea& area) { return area.font * 0.92; }

PlotArea plot_area(FigureSize size, int cell) {
    const double font = figure_font(size);
    return area_within(size, cell, left_margin(font, text_width("10,000", font * 0.92)),
                       default_right(font));
}

PlotArea plot_area(FigureSize size, int cell, const AxisScale& x, const AxisScale& y) {
    const double font = figure_font(size);
    const double labels = font * 0.92;
    const double right =
        std::ceil(std::max(default_right(font), widest_tick_label(x, labels) / 2.0 + 2.0));
    return area_within(size, cell, left_margin(font, widest_tick_label(y, labels)), right);
}

std::string svg_start(FigureSize size, std::string_view label) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
           std::to_string(size.width) + "\" height=\"" + std::to_string(size.height) +
           "\" viewBox=\"0 0 " + std::to_string(size.width) + " " + std::to_string(size.height) +
           "\" aria-label=\"" + std::string(label) + "\">";
}

void append_axes(std::string& svg, const PlotArea& area, const AxisScale& x, const AxisScale& y,
                 std::string_view x_title, std::string_view y_title) {
    const double font = area.font;
    const double labels = tick_font(area);
    const double tick = tick_length(font);
    const double left = area.left;
    const double top = area.top;
    const double bottom = area.top + area.height;
    const double right = area.left + area.width;

    std::vector<AxisTick> x_ticks =
        fitted_ticks(x, {area.width, left, area.size.width - right}, labels, AxisSide::bottom);
    std::vector<AxisTick> y_ticks =
        fitted_ticks(y, {area.height, area.size.height - bottom, top}, labels, AxisSide::left);

    // Where each label stands: x labels centred under their ticks, y labels
    // ending left of theirs.
    const double x_baseline = bottom + tick + font * 1.0;
    const double y_label_end = left - tick - label_offset(font);
    const auto x_at = [&](const AxisTick& t) { return left + t.fraction * area.width; };
    const auto y_at = [&](const AxisTick& t) { return bottom - t.fraction * area.height; };
    const auto x_box = [&](const AxisTick& t) {
        const double half = tick_label_width(t, labels) / 2.0;
        return Box{x_at(t) - half, x_baseline - text_ascent(labels), x_at(t) + half,
                   x_baseline + text_descent(labels)};
    };
    const auto y_box = [&](const AxisTick& t) {
        const double baseline = y_at(t) + font * 0.33;
        return Box{y_label_end - tick_label_width(t, labels), baseline - text_ascent(labels),
                   y_label_end, baseline + text_descent(labels)};
    };
    // A y label that meets an x label (in the corner below the axes' low
    // ends) gives way to it.
    for (AxisTick& yt : y_ticks) {
        if (!yt.labelled) continue;
        for (const AxisTick& xt : x_ticks) {
            if (xt.labelled && y_box(yt).meets(x_box(xt))) yt.labelled = false;
        }
    }
    // The y title stands left of the widest label drawn; where the figure
    // leaves no room for it there, the labels that it would meet give way.
    double widest = 0.0;
    for (const AxisTick& t : y_ticks) {
        if (t.labelled) widest = std::max(widest, tick_label_width(t, labels));
    }
    double title_x = y_label_end - widest - title_gap(font) - text_descent(font);
    if (title_x - text_ascent(font) < 0.0) {
        title_x = text_ascent(font) + 1.0;
        for (AxisTick& t : y_ticks) {
            if (t.labelled && y_box(t).left < title_x + text_descent(font) + title_gap(font)) {
                t.labelled = false;
            }
        }
    }

    svg += "<g fill=\"none\" stroke=\"";
    svg += axis_colour;
    svg += "\" stroke-width=\"1\">";
    svg += "<rect x=\"" + svg_number(left - 0.5) + "\" y=\"" + svg_number(top - 0.5) +
           "\" width=\"" + svg_number(area.width + 1) + "\" height=\"" +
           svg_number(area.height + 1) + "\"/>";
    std::string path;
    for (const AxisTick& t : x_ticks) {
        const double px = std::round(x_at(t)) + 0.5;
        const double length = t.labelled ? tick : tick * 0.6;
        append_parts(path, "M", svg_number(px), " ", svg_number(bottom + 0.5), "v",
                     svg_number(length));
    }
    for (const AxisTick& t : y_ticks) {
        const double py = std::round(y_at(t)) - 0.5;
        const double length = t.labelled ? tick : tick * 0.6;
        append_parts(path, "M", svg_number(left - 0.5), " ", svg_number(py), "h",
                     svg_number(-length));
    }
    svg += "<path d=\"" + path + "\"/></g>";

    svg += "<g fill=\"";
    svg += axis_colour;
    svg += "\" font-size=\"" + svg_number(labels) + "\">";
    for (const AxisTick& t : x_ticks) {
        if (t.labelled) append_tick_label(svg, t, x_at(t), x_baseline, "middle", labels);
    }
    for (const AxisTick& t : y_ticks) {
        if (t.labelled) {
            append_tick_label(svg, t, y_label_end, y_at(t) + font * 0.33, "end", labels);
        }
    }
    svg += "</g>";

    svg += "<g fill=\"#000000\" font-size=\"" + svg_number(font) + "\" text-anchor=\"middle\">";
    const double x_centre = left + area.width / 2;
    const double x_room = 2.0 * std::min(x_centre, area.size.width - x_centre) - 4.0;
    svg += "<text x=\"" + svg_number(x_centre) + "\" y=\"" +
           svg_number(bottom + tick + font * 2.4) + "\"" + fitted_length(x_title, font, x_room) +
           ">";
    svg += x_title;
    svg += "</text>";
    svg += "<text transform=\"translate(" + svg_number(title_x) + " " +
           svg_number(top + area.height / 2) + ") rotate(-90)\"" +
           fitted_length(y_title, font, area.height) + ">";
    svg += y_title;
    svg += "</text></g>";
}
