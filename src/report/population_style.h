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

// The kind's colour, from a palette built to stay distinct with every common
// form of colour blindness.
Rgb population_rgb(std::size_t kind);

// The same colour as CSS and SVG write it: "#332288".
std::string_view population_colour(std::size_t kind);

// The phase name, or "Unnamed" for clusters that no rule named.
std::string_view population_label(std::size_t kind);

// The order in which the report lists and stacks the kinds: the cell cycle from
// G1 to M, then Other, unnamed clusters and Outliers.
const std::array<std::size_t, population_kinds>& population_order();
