/*
 * Measures a table whose events already carry cluster labels and phases, and gathers the figures
 * in a CycleProfile. cycle_profile fills it in a fixed order: the tops of the parameters, the
 * cluster means, a pass over the events that sets the cluster kinds and the saturation counts,
 * then the references. mitosis_profile runs last because it reads the kinds, the tops and the S
 * reference from the partly filled profile. naming_side works on the finished profile and compares
 * one cluster's means with those references.
 */
#include "report/cycle_profile.h"

#include <algorithm>
#include <cmath>

#include "cluster_label.h"
#include "dna_model/usable_values.h"
#include "parameter_roles.h"
#include "phase/cluster_means.h"
#include "report/column_values.h"
#include "report/population_style.h"

namespace {

// Indexes into table.params and into the cluster means. A selection may hold fewer parameters than
// there are roles, so a use needs a check that the position exists.
constexpr std::size_t dna = position_of(Role::dna);
constexpr std::size_t s_marker = position_of(Role::s_marker);
constexpr std::size_t mitosis = position_of(Role::mitosis);

// The DNA content above which an S-negative event counts as 4N, in G1 units.
constexpr double four_n_from = 1.5;

ParameterTop parameter_top(const Column& column) {
    ParameterTop top;
    top.range_top = column.range_top;
    visit_column_values(column, [&](const auto& values) {
        for (const auto& value : values) {
            const auto x = static_cast<double>(value);
            if (std::isnan(x)) continue;
            // A new largest value restarts the tie count at 0, and the equality test below then
            // counts the event itself: 5, 9, 9, 7 ends with largest 9 and at_largest 2.
            if (!top.largest || x > *top.largest) {
                top.largest = x;
                top.at_largest = 0;
            }
            if (x == *top.largest) ++top.at_largest;
            if (top.range_top && x == *top.range_top) ++top.at_range_top;
        }
    });
    return top;
}

// Whether value x of a parameter with `top` counts as saturated.
bool at_top(const ParameterTop& top, double x) {
    // One event at the detector's top is enough, while the largest value needs a tie. A NaN equals
    // neither, so it does not count.
    if (top.range_top && x == *top.range_top) return true;
    return top.largest && top.at_largest >= saturated_tie_events && x == *top.largest;
}

// The vector is not const: callers must not rely on its order afterwards.
double median_of(std::vector<double>& values) { return quantile_by_selection(values, 0.5); }

// The mean DNA of the clusters of `kind` together, when there are any.
std::optional<double> dna_mean_of(const CycleProfile& profile, std::size_t kind) {
    double sum = 0.0;
    std::size_t events = 0;
    for (const ClusterProfile& c : profile.clusters) {
        // An empty cluster keeps the default kind 0 and must not pass for a population. The others
        // are weighted by size: means of 100 over 30 events and 110 over 10 give 102.5.
        if (c.kind != kind || c.events == 0) continue;
        sum += c.dna_mean * static_cast<double>(c.events);
        events += c.events;
    }
    if (events == 0) return std::nullopt;
    return sum / static_cast<double>(events);
}

MitosisProfile mitosis_profile(const FeatureTable& table, const CycleProfile& profile) {
    MitosisProfile m;
    const Column& dna_column = table.params[dna];
    const Column& s_column = table.params[s_marker];
    const Column& m_column = table.params[mitosis];
    // The same choice serves the DNA mean and the negative events, so that both describe one
    // population: G1 when a cluster has it, G1/2 otherwise.
    const bool have_g1 = dna_mean_of(profile, population_kind(Phase::g1)).has_value();
    const std::optional<double> g1_dna =
        dna_mean_of(profile, population_kind(have_g1 ? Phase::g1 : Phase::g1_2));
    const std::size_t negative_kind = population_kind(have_g1 ? Phase::g1 : Phase::g1_2);
    const std::size_t m_kind = population_kind(Phase::m);
    const std::size_t g2_kind = population_kind(Phase::g2);

    std::vector<double> m_values;
    std::vector<double> g2_values;
    std::vector<double> four_n_values;
    std::vector<double> negative_values;
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const double x = column_value(m_column, i);
        if (std::isnan(x)) continue;
        ++m.with_value;
        const std::size_t kind = population_kind(table.phase[i]);
        if (kind == m_kind) m_values.push_back(x);
        if (kind == g2_kind) g2_values.push_back(x);
        if (kind == negative_kind) negative_values.push_back(x);
        // Clustered only: the outliers hold the mitotic cells too few to form a cluster.
        if (kind != m_kind && g1_dna && profile.s_reference && table.labels[i] >= 0) {
            const double s = column_value(s_column, i);
            const double d = column_value(dna_column, i);
            // With a G1 mean of 100 the DNA has to exceed 150. A NaN in either column fails its
            // comparison and keeps the event out.
            if (s < *profile.s_reference && d > four_n_from * *g1_dna) four_n_values.push_back(x);
        }
    }
    m.m_events = m_values.size();
    if (!m_values.empty()) m.m_median = median_of(m_values);

    std::vector<double>* reference = nullptr;
    // The first group with enough values wins: 6 G2 cells and 40 events at 4N take the second
    // branch. With none large enough the name stays empty and the numbers stay 0.
    if (g2_values.size() >= mitosis_reference_min_events) {
        reference = &g2_values;
        m.reference = "the G2 cells";
    } else if (four_n_values.size() >= mitosis_reference_min_events) {
        reference = &four_n_values;
        m.reference = "the clustered S-negative events at 4N DNA";
    } else if (negative_values.size() >= mitosis_reference_min_events) {
        reference = &negative_values;
        m.reference = have_g1 ? "G1" : "G1/2";
        m.reference = "the " + m.reference + " cells";
    }
    if (reference != nullptr) {
        m.reference_events = reference->size();
        m.reference_median = median_of(*reference);
        m.reference_high = quantile_by_selection(*reference, mitosis_reference_quantile);
    }

    if (negative_values.size() >= mitosis_reference_min_events) {
        const double median = median_of(negative_values);
        const double high = quantile_by_selection(negative_values, mitosis_negative_quantile);
        // A median of 200 and a high percentile of 260 give 260 + 60 = 320.
        const double threshold = high + (high - median);
        m.high_threshold = threshold;
        // A second pass, since the threshold depends on all the negative values. The negated
        // comparison also drops NaN, and outliers count because no label is tested.
        for (std::size_t i = 0; i < table.num_events; ++i) {
            const double x = column_value(m_column, i);
            // A saturated value is no measurement of the marker.
            if (!(x > threshold) || at_top(profile.tops[mitosis], x)) continue;
            ++m.high_events;
            if (population_kind(table.phase[i]) == m_kind) ++m.high_in_m;
        }
    }
    return m;
}

}  // namespace

CycleProfile cycle_profile(const FeatureTable& table) {
    CycleProfile profile;
    const std::size_t d = table.params.size();
    for (const Column& column : table.params) profile.tops.push_back(parameter_top(column));

    // Means stop at the parameters with a role; further ones still get a top and take part in the
    // saturation counts.
    const ClusterMeans means = cluster_means(table, std::min(d, role_count));
    profile.clusters.resize(means.num_clusters);
    for (std::size_t label = 0; label < means.num_clusters; ++label) {
        ClusterProfile& c = profile.clusters[label];
        c.events = means.sizes[label];
        if (means.num_params > dna) c.dna_mean = means.cluster(static_cast<int>(label), dna);
        if (means.num_params > s_marker)
            c.s_mean = means.cluster(static_cast<int>(label), s_marker);
        if (means.num_params > mitosis) {
            c.mitosis_mean = means.cluster(static_cast<int>(label), mitosis);
        }
    }
    for (ParameterTop& top : profile.tops) {
        top.saturated = top.at_range_top;
        // When the largest value is the detector's top, both counts hold the same events, which
        // must be added once: 3 events at a top of 1023 give 3. With 4 events at a largest value
        // of 900 below that top, the sum is 0 + 4.
        const bool largest_is_top = top.range_top && top.largest && *top.largest == *top.range_top;
        if (!largest_is_top && top.at_largest >= saturated_tie_events)
            top.saturated += top.at_largest;
    }
    // Only the parameters with saturated values are looked at per event.
    std::vector<std::size_t> saturating;
    for (std::size_t j = 0; j < d; ++j) {
        if (profile.tops[j].saturated > 0) saturating.push_back(j);
    }
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const int label = table.labels[i];
        bool saturated = false;
        for (std::size_t j : saturating) {
            if (at_top(profile.tops[j], column_value(table.params[j], i))) {
                saturated = true;
                // One parameter at its top is enough, so an event counts once however many are
                // saturated.
                break;
            }
        }
        if (saturated) ++profile.saturated_events;
        if (!in_a_cluster(label)) continue;
        ++profile.clustered;
        ClusterProfile& c = profile.clusters[static_cast<std::size_t>(label)];
        // Each event overwrites the kind, so the last one decides; this gives the cluster's phase
        // as long as its events share one.
        c.kind = population_kind(table.phase[i]);
        if (saturated) ++c.saturated;
    }

    // Without clustered events there are no means to compare with, so the references, s_negative
    // and mitosis stay empty.
    if (profile.clustered == 0) return profile;
    if (means.num_params > dna) profile.dna_midpoint = means.overall[dna];
    if (means.num_params > s_marker) {
        profile.s_reference = means.overall[s_marker];
        profile.s_negative.assign(table.num_events, 0);
        const Column& s_column = table.params[s_marker];
        for (std::size_t i = 0; i < table.num_events; ++i) {
            // A NaN is not below the reference and yields 0, so 0 does not prove that an event is
            // S-positive.
            profile.s_negative[i] = column_value(s_column, i) < *profile.s_reference ? 1 : 0;
        }
    }
    // Naming tests the mitosis marker only with a parameter for every role and none more.
    if (d == role_count) {
        profile.mitosis_reference = means.overall[mitosis];
        profile.mitosis = mitosis_profile(table, profile);
    }
    return profile;
}

std::vector<PhaseFamily> naming_side(const CycleProfile& profile, const ClusterProfile& cluster) {
    // The order matters: a high S mean decides before DNA is looked at. The comparisons are
    // strict, so a mean equal to the S reference is not S, one equal to the midpoint is not G1,
    // and one equal to the mitosis reference is G2. An absent reference skips its test.
    if (profile.s_reference && cluster.s_mean > *profile.s_reference) return {PhaseFamily::s};
    if (profile.dna_midpoint && cluster.dna_mean < *profile.dna_midpoint) return {PhaseFamily::g1};
    if (profile.mitosis_reference && cluster.mitosis_mean) {
        if (*cluster.mitosis_mean > *profile.mitosis_reference) return {PhaseFamily::m};
        return {PhaseFamily::g2};
    }
    return {PhaseFamily::g2, PhaseFamily::m};
}
