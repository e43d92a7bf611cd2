#include "report/density_figure.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "report/base64.h"
#include "report/column_values.h"
#include "report/markup_text.h"
#include "report/population_style.h"

int density_cell_pixels(std::size_t events) {
    if (events < 25000) return 3;
    if (events < 250000) return 2;
    return 1;
}

Transform drawn_transform(Role role, const RoleTransforms& transforms) {
    const Transform clustered = transforms[role];
    if (role == Role::mitosis && clustered == identity_transform) {
        const Transform s_marker = transforms[Role::s_marker];
        return s_marker.kind == TransformKind::arcsinh ? s_marker : log_transform;
    }
    return clustered;
}

FigureAxes dna_s_marker_axes(const RoleTransforms& transforms) {
    FigureAxes axes;
    axes.x_param = position_of(Role::dna);
    axes.x_transform = drawn_transform(Role::dna, transforms);
    axes.y_param = position_of(Role::s_marker);
    axes.y_transform = drawn_transform(Role::s_marker, transforms);
    return axes;
}

FigureAxes dna_mitosis_axes(const RoleTransforms& transforms) {
    FigureAxes axes = dna_s_marker_axes(transforms);
    axes.y_param = position_of(Role::mitosis);
    axes.y_transform = drawn_transform(Role::mitosis, transforms);
    return axes;
}

AxisScale parameter_axis(const FeatureTable& table, std::size_t param, Transform transform) {
    std::vector<double> drawn;
    visit_column_values(table.params[param], [&](const auto& values) {
        drawn.reserve(values.size());
        for (const auto& value : values) {
            drawn.push_back(transformed_value(transform, static_cast<double>(value)));
        }
    });
    return choose_axis(drawn, transform);
}

std::string axis_title(const FeatureTable& table, std::size_t param, Transform transform) {
    std::string title = markup_text(table.params[param].name, 60) + " (";
    if (const std::optional<Role> role = role_at(param)) {
        title += role_name(*role);
        title += ", ";
    }
    title += scale_name(transform);
    title += ")";
    return title;
}

RgbaImage density_pixels(const DensityGrid& grid) {
    RgbaImage image;
    image.width = grid.width;
    image.height = grid.height;
    image.pixels.assign(grid.width * grid.height * 4, 0);
    const std::size_t cells = grid.width * grid.height;

    // The densest cell of every population, for its own scale of opacity.
    std::array<std::uint32_t, population_kinds> densest{};
    for (std::size_t cell = 0; cell < cells; ++cell) {
        for (std::size_t kind = 0; kind < population_kinds; ++kind) {
            densest[kind] = std::max(densest[kind], grid.counts[cell * population_kinds + kind]);
        }
    }
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const std::uint32_t* counts = grid.counts.data() + cell * population_kinds;
        std::size_t top = population_kinds;
        for (std::size_t kind : population_order()) {
            if (counts[kind] > 0 && (top == population_kinds || counts[kind] > counts[top])) {
                top = kind;
            }
        }
        if (top == population_kinds) continue;
        const double opacity = density_opacity(counts[top], densest[top]);
        const Rgb colour = population_rgb(top);
        std::uint8_t* pixel = image.pixels.data() + cell * 4;
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
        pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * opacity));
    }
    return image;
}

FigureDrawing density_figure(const FeatureTable& table, const FigureAxes& axes, FigureSize size) {
    FigureDrawing drawing;
    drawing.x =
        axes.x_scale ? *axes.x_scale : parameter_axis(table, axes.x_param, axes.x_transform);
    drawing.y =
        axes.y_scale ? *axes.y_scale : parameter_axis(table, axes.y_param, axes.y_transform);

    const int cell = density_cell_pixels(table.num_events);
    const PlotArea area = plot_area(size, cell, drawing.x, drawing.y);
    drawing.area = area;
    const auto columns = static_cast<std::size_t>(area.width) / static_cast<std::size_t>(cell);
    const auto rows = static_cast<std::size_t>(area.height) / static_cast<std::size_t>(cell);
    const DensityGrid grid =
        bin_density(table.params[axes.x_param], drawing.x, table.params[axes.y_param], drawing.y,
                    table.phase, columns, rows);
    drawing.events = grid.events;
    drawing.svg = density_svg(grid, area, drawing.x, drawing.y,
                              axis_title(table, axes.x_param, drawing.x.transform),
                              axis_title(table, axes.y_param, drawing.y.transform));
    return drawing;
}

std::string density_image(const DensityGrid& grid, const PlotArea& area) {
    return "<image x=\"" + svg_number(area.left) + "\" y=\"" + svg_number(area.top) +
           "\" width=\"" + svg_number(area.width) + "\" height=\"" + svg_number(area.height) +
           "\" preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\" "
           "href=\"data:image/png;base64," +
           base64_encode(encode_png(density_pixels(grid))) + "\"/>";
}

std::string density_svg(const DensityGrid& grid, const PlotArea& area, const AxisScale& x,
                        const AxisScale& y, std::string_view x_title, std::string_view y_title) {
    std::string svg = svg_start(area.size, "Density plot of " + std::string(y_title) + " against " +
                                               std::string(x_title) + ", coloured by population");
    svg += "<rect x=\"" + svg_number(area.left) + "\" y=\"" + svg_number(area.top) + "\" width=\"" +
           svg_number(area.width) + "\" height=\"" + svg_number(area.height) +
           "\" fill=\"#FFFFFF\"/>";
    svg += density_image(grid, area);
    append_axes(svg, area, x, y, x_title, y_title);
    svg += "</svg>";
    return svg;
}
