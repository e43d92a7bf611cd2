#include "report/report_warnings.h"

#include "parameter_roles.h"
#include "run_settings.h"
#include "report/population_style.h"
#include "report/report_number.h"

namespace {

// The advice below names the roles in their order and counts them in words.
static_assert(role_count == 3 && position_of(Role::dna) == 0 && position_of(Role::s_marker) == 1,
              "the warnings' advice names the roles in selection order");

std::string events_of(std::size_t n) {
    return format_count(n) + (n == 1 ? " event" : " events");
}

std::string share_of_all(std::size_t n, const SampleStatistics& stats) {
    return format_percent(100.0 * static_cast<double>(n) / static_cast<double>(stats.events)) +
           " of all";
}

std::string parameter_name(const SampleStatistics& stats, std::size_t j) {
    return j < stats.parameter_names.size() ? stats.parameter_names[j] : std::string();
}

// The clusters and events of the rows of one kind.
struct KindTotal {
    std::size_t clusters = 0;
    std::size_t events = 0;
};

KindTotal total_of(const SampleStatistics& stats, std::size_t kind) {
    KindTotal total;
    for (const PopulationStatistics& p : stats.populations) {
        if (p.kind != kind) continue;
        total.clusters += p.clusters;
        total.events += p.events;
    }
    return total;
}

// What a smaller m does, with the option that sets it.
std::string smaller_m_advice(const SampleStatistics& stats) {
    return "A smaller minimum cluster size (--" + std::string(min_cluster_size_option) +
           " N, with N below " + format_count(stats.min_cluster_size) +
           ") lets smaller groups of events form clusters of their own; too small a value splits "
           "one population into several.";
}

std::string clusters_text(std::size_t n) {
    return n == 1 ? "1 cluster" : format_count(n) + " clusters";
}

}  // namespace

std::vector<ReportWarning> report_warnings(const SampleStatistics& stats) {
    std::vector<ReportWarning> warnings;
    const std::string m_text = "m = " + format_count(stats.min_cluster_size);
    // Whether clustering could take only positive S-marker values.
    const Transform s_transform = stats.transforms[Role::s_marker];
    const bool s_positive_only = positive_only(s_transform);

    if (stats.clusters == 0) {
        warnings.push_back(
            {"no-clusters",
             "No cluster was found: all " + events_of(stats.events) +
                 " are outliers. No group of events stood out by density with at least the "
                 "minimum cluster size " +
                 m_text + " events; " + format_count(stats.clusterable) +
                 " events could be clustered.",
             std::string(
                 stats.min_cluster_size_chosen
                     ? "m was chosen with --" + std::string(min_cluster_size_option) + ". "
                     : std::string("m is the square root of events \xC3\x97 parameters. ")) +
                 "Check that the selected parameters separate the phases (DNA first, S marker "
                 "second), " +
                 (s_positive_only ? "that the S marker is positive for most events, " : "") +
                 "and that the sample holds enough events. " + smaller_m_advice(stats)});
    }

    if (stats.clusters > 0) {
        const bool g1 = find_population(stats, population_kind(Phase::g1)) != nullptr;
        const bool g2 = total_of(stats, population_kind(Phase::g2)).events > 0 ||
                        total_of(stats, population_kind(Phase::g2m)).events > 0;
        if (!g1 || !g2) {
            std::string found;
            if (find_population(stats, population_kind(Phase::g1_2)) != nullptr) {
                found = "G1 and G2 were not told apart: one S-negative cluster (G1/2) holds both.";
            } else if (!g1) {
                found = std::string("No G1 cluster was found") + (g2 ? "." : ", nor a G2 one.");
            } else {
                found = "No G2 cluster was found (neither G2 nor G2M).";
            }
            warnings.push_back({"no-g1-g2-split", found,
                                "A population of fewer than about 2 to 3 \xC3\x97 m events (" +
                                    m_text + ") seldom forms a cluster of its own. " +
                                    smaller_m_advice(stats) +
                                    " Check also that DNA is the first selected parameter."});
        }
    }

    if (stats.events > 0 &&
        100.0 * static_cast<double>(stats.outliers) / static_cast<double>(stats.events) >
            outliers_limit_percent) {
        warnings.push_back(
            {"outliers-high",
             events_of(stats.outliers) + " (" + share_of_all(stats.outliers, stats) +
                 ") are outliers, more than " + format_fixed(outliers_limit_percent, 0) + "%.",
             "Outliers are events in no cluster: debris, doublets, groups smaller than " + m_text +
                 (s_positive_only ? ", and events with a missing or non-positive S-marker value."
                                  : ", and events with a missing value.") +
                 " Look at the grey events in the DNA against S-marker plot."});
    }

    if (stats.g2_g1_ratio &&
        (*stats.g2_g1_ratio < g2_g1_ratio_low || *stats.g2_g1_ratio > g2_g1_ratio_high)) {
        const std::string numerator(phase_name(*stats.g2_g1_numerator));
        warnings.push_back(
            {"g2g1-ratio",
             "The " + numerator + "/G1 ratio of the DNA means is " +
                 format_fixed(*stats.g2_g1_ratio, 2) + ", outside " +
                 format_fixed(g2_g1_ratio_low, 2) + "\xE2\x80\x93" +
                 format_fixed(g2_g1_ratio_high, 2) + ".",
             "G2 cells hold twice the DNA of G1 cells. A ratio far from 2 points to a cluster "
             "named for the wrong phase, a DNA parameter that is not linear (use the area "
             "signal of a linear channel), or the wrong column selected as DNA."});
    }

    if (const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
        g1 != nullptr && g1->dna_cv && *g1->dna_cv > g1_cv_limit_percent) {
        std::string robust;
        if (g1->dna_robust_cv) robust = " (robust CV " + format_percent(*g1->dna_robust_cv) + ")";
        warnings.push_back(
            {"g1-cv-high",
             "The DNA CV of G1 is " + format_percent(*g1->dna_cv) + robust + ", above " +
                 format_fixed(g1_cv_limit_percent, 0) + "%.",
             "A broad G1 peak comes from uneven staining, acquisition at a high flow rate, cell "
             "clumps, or a G1 cluster that took in S-phase cells or debris. A robust CV well "
             "below the CV means the spread comes from the tails."});
    }

    if (KindTotal other = total_of(stats, population_kind(Phase::other)); other.events > 0) {
        warnings.push_back(
            {"other-cluster",
             clusters_text(other.clusters) + " (" + events_of(other.events) + ", " +
                 share_of_all(other.events, stats) + ") named Other: several clusters competed "
                 "for one phase name and the largest took it.",
             "Look in the DNA against S-marker plot whether one population was split in two, or "
             "whether doublets or debris formed a cluster of their own."});
    }

    if (KindTotal unnamed = total_of(stats, unnamed_kind); unnamed.events > 0) {
        warnings.push_back(
            {"unnamed-cluster",
             clusters_text(unnamed.clusters) + " (" + events_of(unnamed.events) + ", " +
                 share_of_all(unnamed.events, stats) +
                 ") got no phase name; their events have no gate number.",
             "With more than three parameters the high-DNA S-negative clusters are never named; "
             "otherwise the cluster's mean fell exactly on the overall mean. Select DNA, the S "
             "marker and at most a mitosis marker, in that order."});
    }

    if (stats.s_marker_nonpositive > 0) {
        warnings.push_back(
            {"s-marker-nonpositive",
             events_of(stats.s_marker_nonpositive) + " (" +
                 share_of_all(stats.s_marker_nonpositive, stats) + ") have an S-marker value (" +
                 parameter_name(stats, position_of(Role::s_marker)) +
                 ") of 0 or below. Such a value " + std::string(no_value_phrase(s_transform)) +
                 ", so these events were made outliers.",
             2 * stats.s_marker_zero >= stats.s_marker_nonpositive
                 ? "Most of them are exactly 0. An export that clips at zero gives such values: "
                   "export the S marker without clipping, so that S-negative cells keep small "
                   "values. A mass cytometer gives them too, counting no ion for S-negative "
                   "cells: classify such counts with --" +
                       std::string(asinh_option) +
                       " 5, which scales the S marker as arcsinh(x / 5) in place of its "
                       "logarithm and clusters them."
                 : std::string("Zero or negative values usually come from baseline subtraction "
                               "or compensation in the export. Export the S marker without "
                               "clipping at zero, so that S-negative cells keep small positive "
                               "values.")});
    }

    if (stats.events_with_missing > 0) {
        std::string per_parameter;
        for (std::size_t j = 0; j < stats.missing_per_parameter.size(); ++j) {
            if (stats.missing_per_parameter[j] == 0) continue;
            if (!per_parameter.empty()) per_parameter += ", ";
            per_parameter += parameter_name(stats, j) + ": " +
                             format_count(stats.missing_per_parameter[j]);
        }
        warnings.push_back(
            {"missing-values",
             events_of(stats.events_with_missing) + " (" +
                 share_of_all(stats.events_with_missing, stats) +
                 ") have a missing value in a selected parameter (" + per_parameter +
                 "); they were made outliers.",
             "Check the export for empty cells or NA in these columns."});
    }

    if (stats.clusterable < clusterable_per_min_size * stats.min_cluster_size) {
        warnings.push_back(
            {"few-events",
             "Only " + events_of(stats.clusterable) + " could be clustered, fewer than " +
                 format_count(clusterable_per_min_size) + " \xC3\x97 m = " +
                 format_count(clusterable_per_min_size) + " \xC3\x97 " +
                 format_count(stats.min_cluster_size) + " = " +
                 format_count(clusterable_per_min_size * stats.min_cluster_size) + ".",
             "With so few events per cluster size the density clustering has little to go on "
             "and its result is unreliable. Acquire more events, or check why so many could not "
             "be clustered."});
    }
    return warnings;
}
