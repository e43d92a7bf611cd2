// How the report tells populations apart: one fixed colour and one place in
// the reading order for every phase name, for Outliers and for clusters that
// no rule named. Every figure, legend and table of the report uses these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "phase.h"

// The populations the report draws: the ten phase names (index = the Phase's
// value) and, last, events of clusters that no rule named.
inline constexpr std::size_t population_kinds = 11;
inline constexpr std::size_t unnamed_kind = 10;
static_assert(static_cast<std::size_t>(Phase::outliers) + 1 == unnamed_kind,
              "the phases come first, the unnamed clusters last");

constexpr std::size_t population_kind(std::optional<Phase> phase) {
    return phase ? static_cast<std::size_t>(*phase) : unnamed_kind;
}

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

// The kind's colour. Every two kinds stay apart by a CIEDE2000 difference of
// at least palette_separation, at full strength and at the faintest a
// density raster draws, for normal vision and as deuteranopes and protanopes
// see them (src/report/population_style_test.cc measures it).
Rgb population_rgb(std::size_t kind);

inline constexpr double palette_separation = 10.0;

// How strongly a density raster draws a cell of a population: its opacity
// over the page, from faintest_opacity for a cell of one event up to 1 for the
// population's densest cell, growing with the logarithm of one more than the
// count ("stronger where denser"), so that small populations stay as visible
// as large ones. Not fainter than that, so that faint cells of two
// populations stay as far apart as the palette keeps them.
inline constexpr double faintest_opacity = 0.5;
double density_opacity(std::uint32_t count, std::uint32_t densest);

// The same colour as CSS and SVG write it: "#332288".
std::string_view population_colour(std::size_t kind);

// The phase name, or "Unnamed" for clusters that no rule named.
std::string_view population_label(std::size_t kind);

// The order in which the report lists and stacks the kinds: the cell cycle from
// G1 to M, then Other, unnamed clusters and Outliers.
const std::array<std::size_t, population_kinds>& population_order();
