// The two parameters that a written FCS file adds to every event: the gate
// number of the event's phase, as the output CSV writes it, and the phase
// index, a number for every population, so that the phases without a gate
// number (G1/2, S-early, S-late) and the clusters no rule named can be gated
// in analysis software as well.
//
// Gate number: 1000 G1, 2000 G2M, 3000 S, 5000 Other, 6000 Outliers, 7000 G2,
// 8000 M (output/results.h); 0 where the output CSV writes a name (G1/2,
// S-early, S-late) or nothing (a cluster no rule named).
// Phase index, in the report's reading order: 1 G1, 2 G1/2, 3 S, 4 S-early,
// 5 S-late, 6 G2, 7 G2M, 8 M, 9 Other, 10 Unnamed (a cluster no rule named),
// 11 Outliers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "phase.h"

// The populations an event may be in: every phase (its Phase value) and,
// last, the clusters no rule named.
inline constexpr std::size_t label_kinds = phase_kinds + 1;
inline constexpr std::size_t unnamed_label = phase_kinds;

constexpr std::size_t label_kind(const std::optional<Phase>& phase) {
    return phase ? static_cast<std::size_t>(*phase) : unnamed_label;
}

int gate_number_of(std::size_t kind);
int phase_index_of(std::size_t kind);

// The $PnR of the two parameters: above every value they hold.
inline constexpr int gate_number_range = 8192;
inline constexpr int phase_index_range = 16;

// What the numbers stand for, as the file's CELLCYCLE_GATES and
// CELLCYCLE_PHASES keywords say it: "0 none,1000 G1,2000 G2M,..." and
// "1 G1,2 G1/2,...,11 Outliers", in the order of the numbers.
std::string gate_numbers_text();
std::string phase_indices_text();
