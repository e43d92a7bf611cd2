// Everything the report page and the batch summary say about a classified
// sample, worked out once: its statistics, the DNA model beside the
// clusters, what the checks looked at, and each check's outcome.
#pragma once

#include <optional>
#include <vector>

#include "dna_model/dna_model.h"
#include "feature_table.h"
#include "report/cycle_profile.h"
#include "report/report_warnings.h"
#include "report/sample_statistics.h"

struct SampleReview {
    SampleStatistics stats;
    // Fitted to the DNA values of every event (dna_model.h says which it
    // takes and which it leaves out).
    DnaModel model;
    // Fitted to the DNA of the S-negative events, where no cluster was named
    // G2 or G2M: whether their histogram shows a G2 peak that no cluster took.
    std::optional<DnaModel> s_negative_model;
    CycleProfile profile;  // without its per-event S-negative marks
    // The cell-cycle checks (cycle_checks.h), then those of the statistics
    // (report_warnings.h), each in its fixed order.
    std::vector<CheckOutcome> checks;
    // The checks' warnings and notes, in the same order.
    std::vector<ReportWarning> warnings;
};

// The DNA model's fractions, percent of the cycling cells.
struct ModelFractions {
    double g1 = 0.0;
    double s = 0.0;
    double g2m = 0.0;
};

// The fitted model's fractions; absent when it could not be fitted.
std::optional<ModelFractions> model_fractions(const SampleReview& review);

// The review of `table` after phase assignment. The same table gives the
// same review, whatever the thread count.
SampleReview review_sample(const FeatureTable& table);

// The DNA values of `table`'s first parameter as doubles: NaN where missing,
// and for the events that the doublet gate marked.
std::vector<double> dna_values(const FeatureTable& table);
