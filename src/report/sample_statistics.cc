#include "report/sample_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "cluster/cluster.h"
#include "parameter_roles.h"
#include "phase_family.h"
#include "report/column_values.h"
#include "report/population_style.h"

namespace {

constexpr std::size_t dna = position_of(Role::dna);
constexpr std::size_t s_marker = position_of(Role::s_marker);

double percent(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// The events of one row and their DNA values, in row order.
struct RowEvents {
    std::size_t events = 0;
    std::vector<double> dna;
};

PopulationStatistics row_statistics(std::size_t kind, int cluster, std::size_t clusters,
                                    RowEvents& row, const SampleStatistics& stats) {
    PopulationStatistics p;
    p.kind = kind;
    p.cluster = cluster;
    p.clusters = clusters;
    p.events = row.events;
    p.percent_of_all = percent(row.events, stats.events);
    if (kind != population_kind(Phase::outliers) && stats.classified > 0) {
        p.percent_of_classified = percent(row.events, stats.classified);
    }
    p.dna = summarise_values(row.dna);
    p.dna_cv = cv_percent(p.dna);
    p.dna_robust_cv = robust_cv_percent(p.dna);
    return p;
}

// Missing values, values without a transformed value (S-marker values of 0
// or below under the logarithm) and clusterable events.
void count_values(const FeatureTable& table, SampleStatistics& stats) {
    const std::size_t d = table.params.size();
    stats.missing_per_parameter.assign(d, 0);
    std::vector<Transform> transforms(d);
    for (std::size_t j = 0; j < d; ++j) transforms[j] = table.transforms.at_position(j);
    for (std::size_t i = 0; i < table.num_events; ++i) {
        bool missing = false;
        bool transformable = true;
        for (std::size_t j = 0; j < d; ++j) {
            const double x = column_value(table.params[j], i);
            if (std::isnan(x)) {
                ++stats.missing_per_parameter[j];
                missing = true;
            } else if (!has_transformed_value(transforms[j], x)) {
                if (j == s_marker) {
                    ++stats.s_marker_nonpositive;
                    if (x == 0.0) ++stats.s_marker_zero;
                }
                transformable = false;
            }
        }
        if (missing) ++stats.events_with_missing;
        const bool doublet = !table.doublet.empty() && table.doublet[i] != 0;
        if (!missing && transformable && !doublet && d > s_marker) ++stats.clusterable;
    }
}

// The events of the family's phases.
std::size_t family_events(const SampleStatistics& stats, PhaseFamily family) {
    std::size_t events = 0;
    for (Phase phase : family_phases(family)) {
        if (const PopulationStatistics* p = find_population(stats, population_kind(phase))) {
            events += p->events;
        }
    }
    return events;
}

}  // namespace

SampleStatistics sample_statistics(const FeatureTable& table) {
    SampleStatistics stats;
    stats.events = table.num_events;
    stats.transforms = table.transforms;
    for (const Column& column : table.params) stats.parameter_names.push_back(column.name);
    count_values(table, stats);
    stats.min_cluster_size = run_min_cluster_size(table);
    stats.min_cluster_size_chosen = table.min_cluster_size.has_value();
    if (table.doublet_gate) {
        stats.doublet_column = table.doublet_gate->pulse.name;
        stats.doublet_measure = table.doublet_gate->measure;
        stats.doublets = table.doublet_gate->doublets;
    }

    std::array<RowEvents, population_kinds> rows;
    std::map<int, RowEvents> unnamed;        // by cluster label
    std::vector<std::size_t> kind_of_label;  // every event of a cluster has its phase
    const Column* dna_column = table.params.empty() ? nullptr : &table.params[dna];
    int max_label = -1;
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const int label = table.labels[i];
        max_label = std::max(max_label, label);
        const std::size_t kind = population_kind(table.phase[i]);
        RowEvents& row = kind == unnamed_kind ? unnamed[label] : rows[kind];
        ++row.events;
        const double x = dna_column ? column_value(*dna_column, i) : std::nan("");
        if (!std::isnan(x)) row.dna.push_back(x);
        if (label >= 0) {
            const auto at = static_cast<std::size_t>(label);
            if (at >= kind_of_label.size()) kind_of_label.resize(at + 1, unnamed_kind);
            kind_of_label[at] = kind;
        }
    }
    stats.clusters = static_cast<std::size_t>(max_label + 1);
    stats.outliers = rows[population_kind(Phase::outliers)].events;
    stats.classified = stats.events - stats.outliers;

    for (std::size_t kind : population_order()) {
        if (kind == unnamed_kind) {
            for (auto& [label, row] : unnamed) {
                stats.populations.push_back(row_statistics(kind, label, 1, row, stats));
            }
            continue;
        }
        if (rows[kind].events == 0) continue;
        const auto clusters =
            static_cast<std::size_t>(std::count(kind_of_label.begin(), kind_of_label.end(), kind));
        stats.populations.push_back(row_statistics(kind, -1, clusters, rows[kind], stats));
    }

    // The G2 DNA: of the first phase of the G2 family that the sample has, else
    // of G1/2, the one S-negative cluster, which holds G2 cells beside G1 ones.
    std::vector<Phase> numerators(family_phases(PhaseFamily::g2).begin(),
                                  family_phases(PhaseFamily::g2).end());
    numerators.push_back(Phase::g1_2);
    const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
    for (Phase numerator : numerators) {
        const PopulationStatistics* top = find_population(stats, population_kind(numerator));
        if (top == nullptr) continue;
        if (g1 != nullptr && g1->dna.count > 0 && top->dna.count > 0 && g1->dna.mean > 0.0) {
            stats.g2_g1_ratio = top->dna.mean / g1->dna.mean;
            stats.g2_g1_numerator = numerator;
        }
        break;
    }

    if (stats.classified > 0) {
        stats.s_fraction = percent(family_events(stats, PhaseFamily::s), stats.classified);
        stats.g2m_fraction =
            percent(family_events(stats, PhaseFamily::g2) + family_events(stats, PhaseFamily::m),
                    stats.classified);
        if (const std::size_t m = family_events(stats, PhaseFamily::m); m > 0) {
            stats.m_fraction = percent(m, stats.classified);
        }
    }
    return stats;
}

const PopulationStatistics* find_population(const SampleStatistics& stats, std::size_t kind) {
    for (const PopulationStatistics& p : stats.populations) {
        if (p.kind == kind) return &p;
    }
    return nullptr;
}
