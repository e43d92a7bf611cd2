#include "report/warning_codes.h"

#include "report/cycle_checks.h"
#include "report/report_number.h"
#include "report/report_warnings.h"

namespace {

constexpr std::string_view codes[] = {
    "not-cell-cycle",       "g1-g2-not-separated", "m-not-high",    "m-marker-differs",
    "saturation",           "dna-model-differs",   "no-clusters",   "outliers-high",
    "g2g1-ratio",           "g1-cv-high",          "other-cluster", "unnamed-cluster",
    "s-marker-nonpositive", "missing-values",      "few-events",
};

std::string whole(double x) { return format_fixed(x, 0); }

}  // namespace

std::span<const std::string_view> warning_codes() { return codes; }

std::string warning_code_meaning(std::string_view code) {
    if (code == "not-cell-cycle") {
        return "The DNA parameter shows no G1 and G2 peaks at 1 : 2 and the fractions are not "
               "those of a cycling sample: the selected parameters may be the wrong ones.";
    }
    if (code == "g1-g2-not-separated") {
        return "G1 and G2 cells are in one cluster (G1/2), or no cluster took the G2 peak: the "
               "G1, G2 and M fractions are missing or not reliable, and the DNA model's are the "
               "better estimate.";
    }
    if (code == "m-not-high") {
        return "The cluster named M does not stand above the G2 cells in the mitosis marker: it "
               "is probably G2, and the M and G2 fractions are not reliable.";
    }
    if (code == "m-marker-differs") {
        return "The M fraction differs by more than " + whole(m_marker_difference_points) +
               " points from the share of events with a high mitosis marker: mitotic cells "
               "ended as outliers, or M took in G2 cells.";
    }
    if (code == "saturation") {
        return "More than " + format_fixed(saturated_limit_percent, 1) +
               "% of the events sit at the top of a selected parameter's scale, or a cluster "
               "consists mostly of such events and took a phase name.";
    }
    if (code == "dna-model-differs") {
        return "The DNA model and the clusters differ in a fraction by more than " +
               whole(model_difference_points) + " points and the model's spread (" +
               format_fixed(model_difference_limit(10000), 1) +
               " points in all at 10,000 events, " + format_fixed(model_difference_limit(500), 1) +
               " at 500); the warning says which to trust when.";
    }
    if (code == "no-clusters") return "No cluster was found: every event is an outlier.";
    if (code == "outliers-high") {
        return "More than " + whole(outliers_limit_percent) + "% of the events are outliers.";
    }
    if (code == "g2g1-ratio") {
        return "The G2/G1 ratio of the DNA means lies outside " + format_fixed(g2_g1_ratio_low, 2) +
               " to " + format_fixed(g2_g1_ratio_high, 2) + ".";
    }
    if (code == "g1-cv-high") {
        return "A note on the measurement: the G1 peak's DNA CV is above " +
               whole(g1_cv_limit_percent) +
               "% (a broad DNA stain); the fractions can still be "
               "right.";
    }
    if (code == "other-cluster") {
        return "Several clusters competed for one phase name; the smaller ones are named Other.";
    }
    if (code == "unnamed-cluster")
        return "A cluster got no phase name; its events have no gate number.";
    if (code == "s-marker-nonpositive") {
        return "More than " + whole(s_marker_nonpositive_limit_percent) +
               "% of the events have an S-marker value of 0 or below and were made outliers.";
    }
    if (code == "missing-values") {
        return "Events with a missing value in a selected parameter were made outliers.";
    }
    if (code == "few-events") {
        return "Fewer clusterable events than " +
               whole(static_cast<double>(clusterable_per_min_size)) +
               " times the minimum cluster size.";
    }
    return "";
}
