// The doubts a classified sample raises, in plain words: each with a short
// code (for summary tables), what was found and what to check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/sample_statistics.h"

struct ReportWarning {
    std::string_view code;  // "no-clusters", "outliers-high", ...
    std::string text;       // what was found, with the numbers
    std::string check;      // what to look at or change
};

// Limits beyond which a result is doubtful.
inline constexpr double outliers_limit_percent = 25.0;   // warn above
inline constexpr double g2_g1_ratio_low = 1.75;          // warn below
inline constexpr double g2_g1_ratio_high = 2.25;         // warn above
inline constexpr double g1_cv_limit_percent = 8.0;       // warn above
inline constexpr std::size_t clusterable_per_min_size = 10;  // warn below 10 m

// The warnings for `stats`, in a fixed order: no-clusters, no-g1-g2-split, outliers-high,
// g2g1-ratio, g1-cv-high, other-cluster, unnamed-cluster,
// s-marker-nonpositive, missing-values, few-events. Empty when nothing is
// doubtful.
std::vector<ReportWarning> report_warnings(const SampleStatistics& stats);
