#include "report/population_style.h"

namespace {

struct Style {
    std::string_view colour;
    Rgb rgb;
};

// Indexed by kind (the Phase's value, then unnamed). The muted qualitative
// palette of Paul Tol: nine hues that stay apart for deuteranopes, protanopes
// and tritanopes, and grey for the events in no cluster. Phases that can share
// a run get hues far apart (G1 indigo, S-early teal, S-late olive, G2 rose,
// M purple); the ones that never meet G1 (G1/2), S-early and S-late (S) or
// G2 and M (G2M) take the remaining hues.
constexpr std::array<Style, population_kinds> styles{{
    {"#88CCEE", {0x88, 0xCC, 0xEE}},  // G1/2: cyan
    {"#332288", {0x33, 0x22, 0x88}},  // G1: indigo
    {"#882255", {0x88, 0x22, 0x55}},  // G2M: wine
    {"#AA4499", {0xAA, 0x44, 0x99}},  // M: purple
    {"#CC6677", {0xCC, 0x66, 0x77}},  // G2: rose
    {"#117733", {0x11, 0x77, 0x33}},  // S: green
    {"#44AA99", {0x44, 0xAA, 0x99}},  // S-early: teal
    {"#999933", {0x99, 0x99, 0x33}},  // S-late: olive
    {"#DDCC77", {0xDD, 0xCC, 0x77}},  // Other: sand
    {"#BBBBBB", {0xBB, 0xBB, 0xBB}},  // Outliers: grey
    {"#555555", {0x55, 0x55, 0x55}},  // unnamed clusters: dark grey
}};

}  // namespace

Rgb population_rgb(std::size_t kind) { return styles[kind].rgb; }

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
