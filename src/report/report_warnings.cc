#include "report/report_warnings.h"

#include <algorithm>
#include <utility>

#include "parameter_roles.h"
#include "run_settings.h"
#include "report/population_style.h"
#include "report/report_number.h"

namespace {

// The advice below names the roles in their order and counts them in words.
static_assert(role_count == 3 && position_of(Role::dna) == 0 && position_of(Role::s_marker) == 1,
              "the warnings' advice names the roles in selection order");

std::string events_of(std::size_t n) { return format_count(n) + (n == 1 ? " event" : " events"); }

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

std::string clusters_text(std::size_t n) {
    return n == 1 ? "1 cluster" : format_count(n) + " clusters";
}

std::string percent_of_all(std::size_t n, const SampleStatistics& stats) {
    return stats.events == 0
               ? std::string("0.0%")
               : format_percent(100.0 * static_cast<double>(n) / static_cast<double>(stats.events));
}

// The families that the clusters of `kind` stood for; every phase when the
// profile does not know them.
std::vector<PhaseFamily> families_of_kind(const CycleProfile& profile, std::size_t kind) {
    std::vector<PhaseFamily> families;
    for (const ClusterProfile& cluster : profile.clusters) {
        if (cluster.kind != kind || cluster.events == 0) continue;
        for (PhaseFamily family : naming_side(profile, cluster)) {
            if (std::find(families.begin(), families.end(), family) == families.end()) {
                families.push_back(family);
            }
        }
    }
    if (families.empty()) return every_phase;
    std::sort(families.begin(), families.end());
    return families;
}

CheckOutcome passed(std::string_view name, std::string detail) {
    return {name, CheckResult::passed, std::move(detail), {}};
}

CheckOutcome not_made(std::string_view name, std::string why) {
    return {name, CheckResult::not_made, std::move(why), {}};
}

CheckOutcome warned(std::string_view name, ReportWarning warning) {
    return {name, CheckResult::warned, "", std::move(warning)};
}

}  // namespace

std::string smaller_min_cluster_size_advice(const SampleStatistics& stats) {
    return "--" + std::string(min_cluster_size_option) +
           " N below m = " + format_count(stats.min_cluster_size) +
           " lets smaller groups form clusters (too small an N splits a population).";
}

std::vector<ReportWarning> warnings_of(const std::vector<CheckOutcome>& outcomes) {
    std::vector<ReportWarning> warnings;
    for (const CheckOutcome& outcome : outcomes) {
        if (outcome.result == CheckResult::warned) warnings.push_back(outcome.warning);
    }
    return warnings;
}

std::vector<CheckOutcome> statistics_checks(const SampleStatistics& stats,
                                            const CycleProfile& profile) {
    std::vector<CheckOutcome> checks;
    const std::string m_text = "m = " + format_count(stats.min_cluster_size);
    // Whether clustering could take only positive S-marker values.
    const Transform s_transform = stats.transforms[Role::s_marker];
    const bool s_positive_only = positive_only(s_transform);

    if (stats.clusters == 0) {
        checks.push_back(warned(
            "Clusters",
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
                 "and that the sample holds enough events, or try a smaller minimum cluster "
                 "size: " +
                 smaller_min_cluster_size_advice(stats),
             every_phase}));
    } else {
        checks.push_back(passed("Clusters", clusters_text(stats.clusters) + " found"));
    }

    const double outliers_percent =
        stats.events == 0
            ? 0.0
            : 100.0 * static_cast<double>(stats.outliers) / static_cast<double>(stats.events);
    if (stats.events > 0 && outliers_percent > outliers_limit_percent) {
        checks.push_back(warned(
            "Outliers",
            {"outliers-high",
             events_of(stats.outliers) + " (" + share_of_all(stats.outliers, stats) +
                 ") are outliers, more than " + format_fixed(outliers_limit_percent, 0) + "%.",
             "Outliers are events in no cluster: debris, doublets, groups smaller than " + m_text +
                 (s_positive_only ? ", and events with a missing or non-positive S-marker value."
                                  : ", and events with a missing value.") +
                 " Look at the grey events in the DNA against S-marker plot.",
             every_phase}));
    } else {
        checks.push_back(passed("Outliers", format_percent(outliers_percent) +
                                                " of all events; at most " +
                                                format_fixed(outliers_limit_percent, 0) + "%"));
    }

    if (!stats.g2_g1_ratio) {
        checks.push_back(
            not_made("G2/G1 ratio", find_population(stats, population_kind(Phase::g1)) == nullptr
                                        ? "no G1 population"
                                        : "no G2, G2M or G1/2 population"));
    } else if (*stats.g2_g1_ratio < g2_g1_ratio_low || *stats.g2_g1_ratio > g2_g1_ratio_high) {
        const std::string numerator(phase_name(*stats.g2_g1_numerator));
        checks.push_back(warned(
            "G2/G1 ratio",
            {"g2g1-ratio",
             "The " + numerator + "/G1 ratio of the DNA means is " +
                 format_fixed(*stats.g2_g1_ratio, 2) + ", outside " +
                 format_fixed(g2_g1_ratio_low, 2) + "\xE2\x80\x93" +
                 format_fixed(g2_g1_ratio_high, 2) + ".",
             "G2 cells hold twice the DNA of G1 cells. A ratio far from 2 points to a cluster "
             "named for the wrong phase, a DNA parameter that is not linear (use the area "
             "signal of a linear channel), or the wrong column selected as DNA.",
             {PhaseFamily::g1, PhaseFamily::g2}}));
    } else {
        checks.push_back(passed("G2/G1 ratio", format_fixed(*stats.g2_g1_ratio, 2) + "; " +
                                                   format_fixed(g2_g1_ratio_low, 2) +
                                                   "\xE2\x80\x93" +
                                                   format_fixed(g2_g1_ratio_high, 2)));
    }

    const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
    if (g1 == nullptr || !g1->dna_cv) {
        checks.push_back(
            not_made("G1 DNA CV", g1 == nullptr ? "no G1 population" : "too few G1 DNA values"));
    } else if (*g1->dna_cv > g1_cv_limit_percent) {
        std::string robust;
        if (g1->dna_robust_cv) robust = " (robust CV " + format_percent(*g1->dna_robust_cv) + ")";
        ReportWarning note{
            "g1-cv-high",
            "The DNA CV of G1 is " + format_percent(*g1->dna_cv) + robust + ", above " +
                format_fixed(g1_cv_limit_percent, 0) + "%.",
            "A broad G1 peak comes from uneven staining, acquisition at a high flow rate, cell "
            "clumps, or a G1 cluster that took in S-phase cells or debris. A robust CV well "
            "below the CV means the spread comes from the tails.",
            {PhaseFamily::g1},
            true};
        checks.push_back(warned("G1 DNA CV", std::move(note)));
    } else {
        checks.push_back(passed("G1 DNA CV", format_percent(*g1->dna_cv) + "; at most " +
                                                 format_fixed(g1_cv_limit_percent, 0) + "%"));
    }

    if (KindTotal other = total_of(stats, population_kind(Phase::other)); other.events > 0) {
        checks.push_back(warned(
            "Competing clusters",
            {"other-cluster",
             clusters_text(other.clusters) + " (" + events_of(other.events) + ", " +
                 share_of_all(other.events, stats) +
                 ") named Other: several clusters competed "
                 "for one phase name and the largest took it.",
             "Look in the DNA against S-marker plot whether one population was split in two, or "
             "whether doublets or debris formed a cluster of their own.",
             families_of_kind(profile, population_kind(Phase::other))}));
    } else if (stats.clusters > 0) {
        checks.push_back(passed("Competing clusters", "no cluster named Other"));
    }

    if (KindTotal unnamed = total_of(stats, unnamed_kind); unnamed.events > 0) {
        checks.push_back(warned(
            "Named clusters",
            {"unnamed-cluster",
             clusters_text(unnamed.clusters) + " (" + events_of(unnamed.events) + ", " +
                 share_of_all(unnamed.events, stats) +
                 ") got no phase name; their events have no gate number.",
             "With more than three parameters the high-DNA S-negative clusters are never named; "
             "otherwise the cluster's mean fell exactly on the overall mean. Select DNA, the S "
             "marker and at most a mitosis marker, in that order.",
             families_of_kind(profile, unnamed_kind)}));
    } else if (stats.clusters > 0) {
        checks.push_back(passed("Named clusters", "every cluster has a phase name"));
    }

    if (!s_positive_only) {
        checks.push_back(not_made(
            "S-marker values of 0 or below",
            s_transform == identity_transform
                ? std::string("clustering takes every S-marker value as it is")
                : "clustering takes every S-marker value, on " + scale_phrase(s_transform)));
    } else if (stats.events > 0 && 100.0 * static_cast<double>(stats.s_marker_nonpositive) /
                                           static_cast<double>(stats.events) >
                                       s_marker_nonpositive_limit_percent) {
        checks.push_back(warned(
            "S-marker values of 0 or below",
            {"s-marker-nonpositive",
             events_of(stats.s_marker_nonpositive) + " (" +
                 share_of_all(stats.s_marker_nonpositive, stats) + ") have an S-marker value (" +
                 parameter_name(stats, position_of(Role::s_marker)) +
                 ") of 0 or below, more than " +
                 format_fixed(s_marker_nonpositive_limit_percent, 0) + "%. Such a value " +
                 std::string(no_value_phrase(s_transform)) +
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
                               "values."),
             {PhaseFamily::g1, PhaseFamily::g2}}));
    } else {
        checks.push_back(passed("S-marker values of 0 or below",
                                stats.s_marker_nonpositive == 0
                                    ? std::string("none; warn above ") +
                                          format_fixed(s_marker_nonpositive_limit_percent, 0) + "%"
                                    : format_count(stats.s_marker_nonpositive) + " (" +
                                          percent_of_all(stats.s_marker_nonpositive, stats) +
                                          " of all, made outliers); at most " +
                                          format_fixed(s_marker_nonpositive_limit_percent, 0) +
                                          "%"));
    }

    if (stats.events_with_missing > 0) {
        std::string per_parameter;
        for (std::size_t j = 0; j < stats.missing_per_parameter.size(); ++j) {
            if (stats.missing_per_parameter[j] == 0) continue;
            if (!per_parameter.empty()) per_parameter += ", ";
            per_parameter +=
                parameter_name(stats, j) + ": " + format_count(stats.missing_per_parameter[j]);
        }
        checks.push_back(
            warned("Missing values",
                   {"missing-values",
                    events_of(stats.events_with_missing) + " (" +
                        share_of_all(stats.events_with_missing, stats) +
                        ") have a missing value in a selected parameter (" + per_parameter +
                        "); they were made outliers.",
                    "Check the export for empty cells or NA in these columns.", every_phase}));
    } else {
        checks.push_back(passed("Missing values", "none"));
    }

    const std::size_t needed = clusterable_per_min_size * stats.min_cluster_size;
    if (stats.clusterable < needed) {
        checks.push_back(warned(
            "Clusterable events",
            {"few-events",
             "Only " + events_of(stats.clusterable) + " could be clustered, fewer than " +
                 format_count(clusterable_per_min_size) +
                 " \xC3\x97 m = " + format_count(clusterable_per_min_size) + " \xC3\x97 " +
                 format_count(stats.min_cluster_size) + " = " + format_count(needed) + ".",
             "With so few events per cluster size the density clustering has little to go on "
             "and its result is unreliable. Acquire more events, or check why so many could not "
             "be clustered.",
             every_phase}));
    } else {
        checks.push_back(passed("Clusterable events", format_count(stats.clusterable) +
                                                          "; at least " +
                                                          format_count(clusterable_per_min_size) +
                                                          " m = " + format_count(needed)));
    }
    return checks;
}

std::vector<ReportWarning> report_warnings(const SampleStatistics& stats) {
    return warnings_of(statistics_checks(stats, CycleProfile{}));
}
