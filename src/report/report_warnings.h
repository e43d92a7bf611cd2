// The doubts a classified sample raises, in plain words: each with a short
// code (for summary tables), what was found and what to check, and the
// phases whose fractions it puts in doubt. Each check also says what it
// measured when it found nothing, or why it could not be made, for the page's
// list of the checks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "phase_family.h"
#include "report/cycle_profile.h"
#include "report/sample_statistics.h"

struct ReportWarning {
    std::string_view code;  // "no-clusters", "outliers-high", ...
    std::string text;       // what was found, with the numbers
    std::string check;      // what to look at or change
    // The phase fractions that the doubt concerns, in cycle order.
    std::vector<PhaseFamily> phases;
    // A note on the measurement's quality (a broad G1 peak) rather than a
    // doubt about the fractions: the page lists it apart, and the batch
    // summary keeps it out of its warnings.
    bool note = false;
};

// What became of one check.
enum class CheckResult {
    passed,    // made, nothing doubtful
    warned,    // made, a doubt: `warning` holds it
    not_made,  // could not be made: `detail` says why
};

struct CheckOutcome {
    std::string_view name;  // what is checked, as the page lists it: "Outliers"
    CheckResult result = CheckResult::passed;
    // Passed: the value found against its limit ("1.5% of all events; at most
    // 25%"); not made: why. Empty when warned.
    std::string detail;
    ReportWarning warning;  // when warned
};

// Every phase family in cycle order: a doubt about the whole classification.
inline const std::vector<PhaseFamily> every_phase = {PhaseFamily::g1, PhaseFamily::s,
                                                     PhaseFamily::g2, PhaseFamily::m};

// What a smaller m does, naming --min-cluster-size and a value below the
// sample's m: the advice of the checks that a too large m can fail.
std::string smaller_min_cluster_size_advice(const SampleStatistics& stats);

// The warnings of `outcomes` that were found, in their order.
std::vector<ReportWarning> warnings_of(const std::vector<CheckOutcome>& outcomes);

// Limits beyond which a result is doubtful.
inline constexpr double outliers_limit_percent = 25.0;       // warn above
inline constexpr double g2_g1_ratio_low = 1.75;              // warn below
inline constexpr double g2_g1_ratio_high = 2.25;             // warn above
inline constexpr double g1_cv_limit_percent = 8.0;           // warn above
inline constexpr std::size_t clusterable_per_min_size = 10;  // warn below 10 m
// S-marker values of 0 or below are common at low levels (the negative cells'
// spread reaches below zero after compensation: 0.4% of a generated sample's
// events, at most 1.0% in samples of 500 events); warn above this share of
// all events.
inline constexpr double s_marker_nonpositive_limit_percent = 2.0;

// The checks of the statistics alone, in a fixed order: no-clusters,
// outliers-high, g2g1-ratio, g1-cv-high (a note), other-cluster,
// unnamed-cluster, s-marker-nonpositive, missing-values, few-events.
// `profile` names the phase that an Other or unnamed cluster stood for (by
// the side of the naming's references its means lie on); an empty profile
// names every phase for them.
std::vector<CheckOutcome> statistics_checks(const SampleStatistics& stats,
                                            const CycleProfile& profile);

// The warnings and notes of statistics_checks(stats, {}), in that order.
// Empty when nothing is doubtful.
std::vector<ReportWarning> report_warnings(const SampleStatistics& stats);
