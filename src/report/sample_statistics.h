// The cell-cycle statistics of one classified sample: per population its
// events and shares and the DNA content's mean, median, CV and robust CV; the
// G2/G1 ratio, the S-phase and M fractions; and what went into clustering.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "feature_table.h"
#include "report/value_summary.h"

// One row of the statistics: a phase (every cluster of that name together),
// the outliers, or one cluster that no rule named.
struct PopulationStatistics {
    std::size_t kind = 0;      // population_kind
    int cluster = -1;          // an unnamed cluster's label (0-based), else -1
    std::size_t clusters = 0;  // clusters in the row (0 for the outliers)
    std::size_t events = 0;
    double percent_of_all = 0.0;
    // Of the classified events (every event in a cluster); absent for the
    // outliers, and when no event is classified.
    std::optional<double> percent_of_classified;
    ValueSummary dna;                     // over the row's events that have a DNA value
    std::optional<double> dna_cv;         // percent
    std::optional<double> dna_robust_cv;  // percent
};

struct SampleStatistics {
    std::size_t events = 0;                    // events read
    std::vector<std::string> parameter_names;  // the selected columns, in selection order
    RoleTransforms transforms;                 // how clustering saw each role's values
    // Events with a value in every selected parameter, each with a transformed
    // value (a positive S marker under the logarithm), that the doublet gate
    // kept: the ones that clustering could group.
    std::size_t clusterable = 0;
    std::size_t events_with_missing = 0;  // a missing value in some selected parameter
    std::vector<std::size_t> missing_per_parameter;
    // S-marker values without a transformed value: of 0 or below under the
    // logarithm; none under a transform that every value has.
    std::size_t s_marker_nonpositive = 0;
    // Of those, the values of exactly 0 (either sign): the ion counts of none
    // that a mass cytometer gives.
    std::size_t s_marker_zero = 0;
    std::size_t min_cluster_size = 0;      // m, as clustering took it
    bool min_cluster_size_chosen = false;  // m came from --min-cluster-size
    // The doublet gate, when the run had one: its pulse column and measure,
    // and the events it excluded (among the outliers, and not clusterable).
    std::optional<std::string> doublet_column;
    PulseMeasure doublet_measure = PulseMeasure::height;
    std::size_t doublets = 0;
    std::size_t clusters = 0;
    std::size_t outliers = 0;
    std::size_t classified = 0;  // events - outliers
    // The populations found, in population_order(); unnamed clusters by label.
    std::vector<PopulationStatistics> populations;
    // Mean DNA of the G2 family's first phase found (G2, else G2M), else of
    // G1/2, over the mean DNA of G1, when both exist.
    std::optional<double> g2_g1_ratio;
    std::optional<Phase> g2_g1_numerator;
    // The S family (S, S-early and S-late) together, in percent of the
    // classified events.
    std::optional<double> s_fraction;
    // The G2 and M families (G2, G2M and M) together, in percent of the
    // classified events: the cells past S, whether or not M was split off.
    std::optional<double> g2m_fraction;
    // The M family in percent of the classified events, when it was found.
    std::optional<double> m_fraction;
};

// The statistics of `table` after phase assignment: its raw parameters (by
// role, parameter_roles.h) and their transforms, its labels (0..k-1
// clusters, -1 outliers) and phases.
SampleStatistics sample_statistics(const FeatureTable& table);

// The row of the given kind (the first, for unnamed clusters), or null.
const PopulationStatistics* find_population(const SampleStatistics& stats, std::size_t kind);
