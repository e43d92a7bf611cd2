// Small feature tables built by hand, as phase assignment leaves them, for the
// tests of the steps that read a classified sample.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "feature_table.h"

namespace testing_support {

// One event of a classified table: its parameter values in selection order,
// its cluster label (-1 outlier) and its phase (none: an unnamed cluster).
struct ClassifiedEvent {
    std::vector<double> values;
    int label = -1;
    std::optional<Phase> phase = Phase::outliers;
};

// A table with one floating-point column per name and the events in order.
FeatureTable classified_table(const std::vector<std::string>& names,
                              const std::vector<ClassifiedEvent>& events);

// `count` events of one cluster whose parameters are `values`, except that the
// first parameter takes each of `dna` in turn (count = dna.size()).
std::vector<ClassifiedEvent> cluster_events(const std::vector<double>& dna,
                                            std::vector<double> others, int label,
                                            std::optional<Phase> phase);

// Appends `more` to `events`.
void add_events(std::vector<ClassifiedEvent>& events, const std::vector<ClassifiedEvent>& more);

}  // namespace testing_support
