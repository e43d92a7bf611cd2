#include "cluster/cluster.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "cluster/hdbscan.h"
#include "console_lines.h"

std::size_t min_cluster_size(std::size_t n, std::size_t d) {
    // The product is exact; its square root is taken in double precision and
    // truncated, which is the integer square root for every product below 2^52.
    return static_cast<std::size_t>(std::sqrt(static_cast<double>(n * d)));
}

void cluster(const ConditionedMatrix& matrix, FeatureTable& table, std::ostream& out,
             const StepObserver& observer) {
    const std::size_t m = min_cluster_size(matrix.rows, matrix.cols);
    out << clustering_line;
    out.flush();
    table.labels = hdbscan_labels(matrix, m, observer);
}

void cluster(ConditionedMatrix&& matrix, FeatureTable& table, std::ostream& out,
             const StepObserver& observer) {
    const std::size_t m = min_cluster_size(matrix.rows, matrix.cols);
    out << clustering_line;
    out.flush();
    table.labels = hdbscan_labels(std::move(matrix), m, observer);
}

void cluster(ConditionedEvents&& events, FeatureTable& table, std::ostream& out,
             const StepObserver& observer) {
    if (events.row_of_event.empty()) {
        cluster(std::move(events.matrix), table, out, observer);
        return;
    }
    const std::size_t m = min_cluster_size(events.events, events.matrix.cols);
    out << clustering_line;
    out.flush();
    const std::vector<int> row_labels = hdbscan_labels(std::move(events.matrix), events.weight, m, observer);
    table.labels.resize(events.events);
    for (std::size_t i = 0; i < events.events; ++i) table.labels[i] = row_labels[events.row_of_event[i]];
}
