#include "report/population_style.h"

#include <algorithm>
#include <cmath>

namespace {

struct Style {
    std::string_view colour;
    Rgb rgb;
};

// Indexed by kind (the Phase's value, then unnamed). Chosen by search over
// sRGB colours for the largest smallest CIEDE2000 difference between any two
// kinds, at full strength and laid over white at faintest_opacity, for normal
// vision and under the deuteranopia and protanopia simulations of Machado et
// al. (2009): 10.6 at the least (G2 against the unnamed clusters' grey as
// protanopes see them faint). Eleven colours that must stay apart in the
// two dimensions left to a deuteranope, also faded halfway to white, need
// strong ones: the hues of the cell cycle run from blue (G1) through green (S)
// to red (G2) and purple (M), and the events in no cluster are light grey.
constexpr std::array<Style, population_kinds> styles{{
    {"#498499", {0x49, 0x84, 0x99}},  // G1/2: steel blue
    {"#0000FF", {0x00, 0x00, 0xFF}},  // G1: blue
    {"#EB4C00", {0xEB, 0x4C, 0x00}},  // G2M: vermilion
    {"#810078", {0x81, 0x00, 0x78}},  // M: purple
    {"#9A1A00", {0x9A, 0x1A, 0x00}},  // G2: dark red
    {"#53C26E", {0x53, 0xC2, 0x6E}},  // S: green
    {"#3BACFF", {0x3B, 0xAC, 0xFF}},  // S-early: sky blue
    {"#E7CC00", {0xE7, 0xCC, 0x00}},  // S-late: yellow
    {"#0060FF", {0x00, 0x60, 0xFF}},  // Other: azure
    {"#CACACA", {0xCA, 0xCA, 0xCA}},  // Outliers: light grey
    {"#424242", {0x42, 0x42, 0x42}},  // unnamed clusters: dark grey
}};

}  // namespace

Rgb population_rgb(std::size_t kind) { return styles[kind].rgb; }

double density_opacity(std::uint32_t count, std::uint32_t densest) {
    if (count == 0) return 0.0;
    if (densest <= 1) return 1.0;
    const double depth =
        std::log1p(static_cast<double>(count)) / std::log1p(static_cast<double>(densest));
    return faintest_opacity + (1.0 - faintest_opacity) * std::min(1.0, depth);
}

std::string_view population_colour(std::size_t kind) { return styles[kind].colour; }

std::string_view population_label(std::size_t kind) {
    return kind == unnamed_kind ? std::string_view("Unnamed")
                                : phase_name(static_cast<Phase>(kind));
}

const std::array<std::size_t, population_kinds>& population_order() {
    static constexpr std::array<std::size_t, population_kinds> order{
        population_kind(Phase::g1),       population_kind(Phase::g1_2),
        population_kind(Phase::s),        population_kind(Phase::s_early),
        population_kind(Phase::s_late),   population_kind(Phase::g2),
        population_kind(Phase::g2m),      population_kind(Phase::m),
        population_kind(Phase::other),    unnamed_kind,
        population_kind(Phase::outliers),
    };
    return order;
}
