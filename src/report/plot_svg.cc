#include "report/plot_svg.h"

#include <algorithm>
#include <cmath>

#include "report/report_number.h"

namespace {

constexpr std::string_view axis_colour = "#333333";

void append_tick_label(std::string& svg, const AxisTick& tick, double x, double y,
                       std::string_view anchor, double font) {
    append_parts(svg, "<text x=\"", svg_number(x), "\" y=\"", svg_number(y), "\" text-anchor=\"",
                 anchor, "\">", tick.label);
    if (tick.power) {
        append_parts(svg, "<tspan dy=\"", svg_number(-0.45 * font), "\" font-size=\"",
                     svg_number(0.75 * font), "\">", std::to_string(*tick.power), "</tspan>");
    }
    svg += "</text>";
}

}  // namespace

std::string svg_number(double x) { return format_fixed(x, 1); }

PlotArea plot_area(FigureSize size, int cell) {
    PlotArea area;
    area.font = size.width >= 360 ? 12.0 : 9.0;
    const double left = std::round(area.font * 5.6);
    const double bottom = std::round(area.font * 3.4);
    const double top = std::round(area.font * 0.8);
    const double right = std::round(area.font * 1.4);
    const double step = std::max(1, cell);
    area.left = left;
    area.top = top;
    area.width = std::max(step, std::floor((size.width - left - right) / step) * step);
    area.height = std::max(step, std::floor((size.height - top - bottom) / step) * step);
    return area;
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
    const double tick_length = std::round(font * 0.4);
    const double left = area.left;
    const double top = area.top;
    const double bottom = area.top + area.height;

    svg += "<g fill=\"none\" stroke=\"";
    svg += axis_colour;
    svg += "\" stroke-width=\"1\">";
    svg += "<rect x=\"" + svg_number(left - 0.5) + "\" y=\"" + svg_number(top - 0.5) +
           "\" width=\"" + svg_number(area.width + 1) + "\" height=\"" +
           svg_number(area.height + 1) + "\"/>";
    std::string path;
    for (const AxisTick& tick : axis_ticks(x)) {
        const double px = std::round(left + tick.fraction * area.width) + 0.5;
        const double length = tick.labelled ? tick_length : tick_length * 0.6;
        append_parts(path, "M", svg_number(px), " ", svg_number(bottom + 0.5), "v",
                     svg_number(length));
    }
    for (const AxisTick& tick : axis_ticks(y)) {
        const double py = std::round(bottom - tick.fraction * area.height) - 0.5;
        const double length = tick.labelled ? tick_length : tick_length * 0.6;
        append_parts(path, "M", svg_number(left - 0.5), " ", svg_number(py), "h",
                     svg_number(-length));
    }
    svg += "<path d=\"" + path + "\"/></g>";

    svg += "<g fill=\"";
    svg += axis_colour;
    svg += "\" font-size=\"" + svg_number(font * 0.92) + "\">";
    for (const AxisTick& tick : axis_ticks(x)) {
        if (!tick.labelled) continue;
        append_tick_label(svg, tick, left + tick.fraction * area.width,
                          bottom + tick_length + font * 1.0, "middle", font * 0.92);
    }
    for (const AxisTick& tick : axis_ticks(y)) {
        if (!tick.labelled) continue;
        append_tick_label(svg, tick, left - tick_length - font * 0.3,
                          bottom - tick.fraction * area.height + font * 0.33, "end", font * 0.92);
    }
    svg += "</g>";

    svg += "<g fill=\"#000000\" font-size=\"" + svg_number(font) + "\" text-anchor=\"middle\">";
    svg += "<text x=\"" + svg_number(left + area.width / 2) + "\" y=\"" +
           svg_number(bottom + tick_length + font * 2.4) + "\">";
    svg += x_title;
    svg += "</text>";
    const double title_x = std::max(font, left - tick_length - font * 4.0);
    svg += "<text transform=\"translate(" + svg_number(title_x) + " " +
           svg_number(top + area.height / 2) + ") rotate(-90)\">";
    svg += y_title;
    svg += "</text></g>";
}
