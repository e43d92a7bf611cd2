// Cell-cycle phase names that clusters and events can carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class Phase : std::uint8_t {
    g1_2,      // "G1/2"
    g1,        // "G1"
    g2m,       // "G2M"
    m,         // "M"
    g2,        // "G2"
    s,         // "S"
    s_early,   // "S-early"
    s_late,    // "S-late"
    other,     // "Other"
    outliers,  // "Outliers"
};

constexpr std::string_view phase_name(Phase p) {
    switch (p) {
        case Phase::g1_2: return "G1/2";
        case Phase::g1: return "G1";
        case Phase::g2m: return "G2M";
        case Phase::m: return "M";
        case Phase::g2: return "G2";
        case Phase::s: return "S";
        case Phase::s_early: return "S-early";
        case Phase::s_late: return "S-late";
        case Phase::other: return "Other";
        case Phase::outliers: return "Outliers";
    }
    return "";
}

// How many phases there are. The enumerators run from 0 without gaps and
// phase_name, which the compiler holds to every enumerator, names each one, so
// the count follows the enumeration wherever a phase is added.
inline constexpr std::size_t phase_kinds = [] {
    std::size_t n = 0;
    while (!phase_name(static_cast<Phase>(n)).empty()) ++n;
    return n;
}();

// The phase with value `index`, for index < phase_kinds.
constexpr Phase phase_at(std::size_t index) { return static_cast<Phase>(index); }
