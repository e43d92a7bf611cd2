// Phases that belong together when a sample's shares are summed: every name
// that phase naming may give to cells of one stage of the cycle.
#pragma once

#include <span>
#include <string_view>

#include "phase.h"

enum class PhaseFamily {
    g1,  // G1
    s,   // S, or its halves S-early and S-late where S came in several clusters
    g2,  // G2, or G2M where no mitosis marker split G2 from M
    m,   // M
};

inline constexpr Phase g1_family[] = {Phase::g1};
inline constexpr Phase s_family[] = {Phase::s, Phase::s_early, Phase::s_late};
inline constexpr Phase g2_family[] = {Phase::g2, Phase::g2m};
inline constexpr Phase m_family[] = {Phase::m};

// The family's phases, the most specific first: where one phase must stand for
// the family (the G2 of the G2/G1 ratio and of the plate map), it is the first
// that the sample has.
constexpr std::span<const Phase> family_phases(PhaseFamily family) {
    switch (family) {
        case PhaseFamily::g1: return g1_family;
        case PhaseFamily::s: return s_family;
        case PhaseFamily::g2: return g2_family;
        case PhaseFamily::m: return m_family;
    }
    return {};
}

// The family's name, that of its first phase: "G1", "S", "G2", "M" (G2 also
// where the sample's phase is G2M).
constexpr std::string_view family_name(PhaseFamily family) {
    return phase_name(family_phases(family).front());
}
