// What the cell-cycle checks of the report look at besides the statistics:
// the raw means that phase naming compared every cluster with, each
// cluster's means and saturated events, the events at the top of each
// selected parameter's scale, and the mitosis marker of the populations that
// tell M from G2. One pass over the table (two for the tops), then partial
// selection for the mitosis marker's percentiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feature_table.h"
#include "phase_family.h"

// The events at the top of one selected parameter's scale.
struct ParameterTop {
    std::optional<double> largest;  // the column's largest value; absent without a value
    std::size_t at_largest = 0;     // events that hold it
    // An FCS parameter's detector top (the value of $PnR - 1) and the events there.
    std::optional<double> range_top;
    std::size_t at_range_top = 0;
    // Events counted as saturated: those at the largest value when at least
    // saturated_tie_events hold it (one event at the largest value of a
    // continuous parameter is no pile), and those at the detector's top.
    std::size_t saturated = 0;
};

// A pile at the largest value counts from this many events.
inline constexpr std::size_t saturated_tie_events = 2;

struct ClusterProfile {
    std::size_t kind = 0;  // population_kind of the cluster's phase
    std::size_t events = 0;
    // Raw means, as phase naming computed them.
    double dna_mean = 0.0;
    double s_mean = 0.0;
    std::optional<double> mitosis_mean;  // when the selection has a mitosis marker
    std::size_t saturated = 0;           // events at the top of some selected parameter
};

// The mitosis marker (raw values) of the events that tell M from G2.
struct MitosisProfile {
    // The M population's events with a value, and their median.
    std::size_t m_events = 0;
    double m_median = 0.0;
    // What the M cells must stand above: the G2 population when it has at
    // least mitosis_reference_min_events with a value; else the clustered
    // S-negative events (S marker below the naming's S reference) at 4N DNA
    // (above 1.5 times the G1 mean) outside M; else the G1 population (G1/2
    // without one). Outliers are left out: mitotic cells too few to form a
    // cluster end there.
    std::string reference;  // "the G2 cells", ...; empty: none
    std::size_t reference_events = 0;
    double reference_median = 0.0;
    double reference_high = 0.0;  // its mitosis_reference_quantile
    // Mitosis-high events: above the G1 population's 99.5th percentile by as
    // much again as that lies above the G1 median, saturated values left out.
    // Absent without G1 cells.
    std::optional<double> high_threshold;
    std::size_t with_value = 0;   // events with a mitosis-marker value
    std::size_t high_events = 0;  // of them above the threshold
    std::size_t high_in_m = 0;    // of those in the M population
};

inline constexpr std::size_t mitosis_reference_min_events = 10;
inline constexpr double mitosis_reference_quantile = 0.95;
inline constexpr double mitosis_negative_quantile = 0.995;

struct CycleProfile {
    std::size_t clustered = 0;
    // What phase naming compared the clusters with: the raw means of every
    // clustered event. The mitosis reference only where naming tests the
    // mitosis marker (a selection of exactly DNA, S marker, mitosis marker).
    std::optional<double> dna_midpoint;
    std::optional<double> s_reference;
    std::optional<double> mitosis_reference;
    std::vector<ClusterProfile> clusters;   // by label
    std::vector<ParameterTop> tops;         // per selected parameter
    std::size_t saturated_events = 0;       // at the top of any selected parameter
    std::optional<MitosisProfile> mitosis;  // where naming tests the mitosis marker
    // Per event: 1 where the S marker lies below the S reference (an
    // S-negative event), clustered or not; empty without a reference.
    std::vector<std::uint8_t> s_negative;
};

// The profile of `table` after phase assignment.
CycleProfile cycle_profile(const FeatureTable& table);

// The phase families that the cluster competed for, by the side of the
// naming's references its means lie on: S above the S reference; else G1
// below the DNA midpoint; else M or G2 by the mitosis reference where naming
// tests it, G2 and M together where it does not.
std::vector<PhaseFamily> naming_side(const CycleProfile& profile, const ClusterProfile& cluster);
