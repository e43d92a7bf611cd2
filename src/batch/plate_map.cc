#include "batch/plate_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "report/plot_svg.h"
#include "report/report_number.h"

namespace {

// Evenly spaced stops of the viridis colour map (van der Walt and Smith).
constexpr std::array<Rgb, 10> scale_stops{{
    {0x44, 0x01, 0x54},
    {0x48, 0x28, 0x78},
    {0x3e, 0x49, 0x89},
    {0x31, 0x68, 0x8e},
    {0x26, 0x82, 0x8e},
    {0x1f, 0x9e, 0x89},
    {0x35, 0xb7, 0x79},
    {0x6e, 0xce, 0x58},
    {0xb5, 0xde, 0x2b},
    {0xfd, 0xe7, 0x25},
}};

std::string css_colour(Rgb c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (std::uint8_t v : {c.r, c.g, c.b}) {
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text;
}

// Dark text on the light end of the scale, light text on the dark end.
bool light_colour(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 140.0; }

}  // namespace

Rgb scale_colour(double fraction) {
    if (!(fraction > 0.0)) return scale_stops.front();
    if (fraction >= 1.0) return scale_stops.back();
    const double at = fraction * static_cast<double>(scale_stops.size() - 1);
    const std::size_t low = static_cast<std::size_t>(at);
    const double t = at - static_cast<double>(low);
    const Rgb& a = scale_stops[low];
    const Rgb& b = scale_stops[low + 1];
    auto mix = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + t * (y - x)));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

double scale_top(double largest) {
    if (!(largest > 1.0)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (largest <= step * power * (1.0 + 1e-12)) return step * power;
    }
    return 10.0 * power;
}

std::string well_text(double percent) { return format_fixed(percent, percent < 9.95 ? 1 : 0); }

std::string plate_map_svg(std::size_t rows, std::size_t columns, const std::vector<MapWell>& wells,
                          std::string_view title) {
    const bool small_plate = columns <= 12;
    const double cell = small_plate ? 23.0 : 12.0;
    const double font = small_plate ? 9.0 : 7.0;
    const double left = 18.0;
    const double top = 34.0;
    const double grid_width = cell * static_cast<double>(columns);
    const double grid_height = cell * static_cast<double>(rows);
    const double legend_top = top + grid_height + 12.0;
    const int width = static_cast<int>(left + grid_width + 8.0);
    const int height = static_cast<int>(legend_top + 30.0);

    double largest = 0.0;
    for (const MapWell& w : wells) {
        if (w.value) largest = std::max(largest, *w.value);
    }
    const double top_value = scale_top(largest);

    std::string svg = svg_start({width, height}, title);
    append_parts(svg, "<text x=\"", svg_number(left),
                 "\" y=\"14\" font-size=\"12\" "
                 "font-weight=\"bold\">",
                 title, "</text>");
    svg += "<g font-size=\"" + svg_number(font) + "\" fill=\"#333333\" text-anchor=\"middle\">";
    for (std::size_t c = 0; c < columns; ++c) {
        const double x = left + cell * (static_cast<double>(c) + 0.5);
        append_parts(svg, "<text x=\"", svg_number(x), "\" y=\"", svg_number(top - 5.0), "\">",
                     std::to_string(c + 1), "</text>");
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const double y = top + cell * (static_cast<double>(r) + 0.5) + font * 0.35;
        append_parts(svg, "<text x=\"", svg_number(left / 2.0), "\" y=\"", svg_number(y), "\">",
                     std::string(1, static_cast<char>('A' + r)), "</text>");
    }
    svg += "</g>";

    // Every well open first; the samples' wells are drawn over them.
    const double radius = cell * 0.42;
    svg += "<g fill=\"#ffffff\" stroke=\"#c8c8c8\" stroke-width=\"1\">";
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            append_parts(svg, "<circle cx=\"",
                         svg_number(left + cell * (static_cast<double>(c) + 0.5)), "\" cy=\"",
                         svg_number(top + cell * (static_cast<double>(r) + 0.5)), "\" r=\"",
                         svg_number(radius), "\"/>");
        }
    }
    svg += "</g>";

    for (const MapWell& w : wells) {
        if (w.well.row >= rows || w.well.column >= columns) continue;
        const double cx = left + cell * (static_cast<double>(w.well.column) + 0.5);
        const double cy = top + cell * (static_cast<double>(w.well.row) + 0.5);
        if (!w.link.empty()) svg += "<a href=\"" + w.link + "\">";
        svg += "<g class=\"well\"><title>" + w.title + "</title>";
        if (w.value) {
            const Rgb colour = scale_colour(*w.value / top_value);
            append_parts(svg, "<circle cx=\"", svg_number(cx), "\" cy=\"", svg_number(cy),
                         "\" r=\"", svg_number(radius), "\" fill=\"", css_colour(colour), "\"/>");
            if (small_plate) {
                append_parts(svg, "<text x=\"", svg_number(cx), "\" y=\"",
                             svg_number(cy + font * 0.35), "\" font-size=\"", svg_number(font),
                             "\" text-anchor=\"middle\" fill=\"",
                             light_colour(colour) ? "#000000" : "#ffffff", "\">",
                             well_text(*w.value), "</text>");
            }
        } else {
            // A failed sample: grey, crossed out.
            const double d = radius * 0.6;
            append_parts(svg, "<circle cx=\"", svg_number(cx), "\" cy=\"", svg_number(cy),
                         "\" r=\"", svg_number(radius), "\" fill=\"#e6e6e6\" stroke=\"#888888\"/>",
                         "<path d=\"M", svg_number(cx - d), " ", svg_number(cy - d), "L",
                         svg_number(cx + d), " ", svg_number(cy + d), "M", svg_number(cx - d), " ",
                         svg_number(cy + d), "L", svg_number(cx + d), " ", svg_number(cy - d),
                         "\" stroke=\"#b00020\" stroke-width=\"1.5\"/>");
        }
        svg += "</g>";
        if (!w.link.empty()) svg += "</a>";
    }

    // The colour scale under the grid, from 0 to the top value.
    const double bar_width = std::min(grid_width, 200.0);
    const int steps = 40;
    for (int k = 0; k < steps; ++k) {
        const double f = (k + 0.5) / steps;
        append_parts(svg, "<rect x=\"", svg_number(left + bar_width * k / steps), "\" y=\"",
                     svg_number(legend_top), "\" width=\"", svg_number(bar_width / steps + 0.3),
                     "\" height=\"8\" fill=\"", css_colour(scale_colour(f)), "\"/>");
    }
    append_parts(
        svg, "<g font-size=\"9\" fill=\"#333333\"><text x=\"", svg_number(left), "\" y=\"",
        svg_number(legend_top + 19.0), "\">0%</text><text x=\"", svg_number(left + bar_width),
        "\" y=\"", svg_number(legend_top + 19.0), "\" text-anchor=\"end\">",
        format_fixed(top_value, top_value == std::floor(top_value) ? 0 : 1), "%</text></g>");
    svg += "</svg>";
    return svg;
}
