#include "cluster/cluster.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "cluster/hdbscan.h"
#include "console_lines.h"
#include "run_failure.h"
#include "run_settings.h"

namespace {

// The events with a value in every column of `matrix`: the ones clustering
// groups. Row k stands for weight[k] events (one each when `weight` is empty).
std::size_t clusterable_events(const ConditionedMatrix& matrix,
                               const std::vector<std::uint32_t>& weight) {
    std::size_t events = 0;
    for (std::size_t k = 0; k < matrix.rows; ++k) {
        const double* row = matrix.values.data() + k * matrix.cols;
        if (std::any_of(row, row + matrix.cols, [](double x) { return std::isnan(x); })) continue;
        events += weight.empty() ? 1 : weight[k];
    }
    return events;
}

// The run's m, after "Clustering...": a chosen m must leave room for a
// cluster among the events that can be clustered, which only now are known.
std::size_t start_clustering(const ConditionedMatrix& matrix,
                             const std::vector<std::uint32_t>& weight, const FeatureTable& table,
                             std::ostream& out) {
    const std::size_t m = run_min_cluster_size(table);
    out << clustering_line;
    out.flush();
    if (table.min_cluster_size) {
        if (const std::size_t events = clusterable_events(matrix, weight); m > events) {
            throw RunFailure("option --" + std::string(min_cluster_size_option) + ": " +
                             std::to_string(m) + " is more than the " + std::to_string(events) +
                             " events that can be clustered; give a value from 2 to " +
                             std::to_string(events));
        }
    }
    return m;
}

}  // namespace

std::size_t min_cluster_size(std::size_t n, std::size_t d) {
    // The product is exact; its square root is taken in double precision and
    // truncated, which is the integer square root for every product below 2^52.
    return static_cast<std::size_t>(std::sqrt(static_cast<double>(n * d)));
}

std::size_t run_min_cluster_size(const FeatureTable& table) {
    if (table.min_cluster_size) return *table.min_cluster_size;
    const auto doublets =
        static_cast<std::size_t>(std::count(table.doublet.begin(), table.doublet.end(), 1));
    return min_cluster_size(table.num_events - doublets, table.params.size());
}

void cluster(const ConditionedMatrix& matrix, FeatureTable& table, std::ostream& out,
             const StepObserver& observer) {
    const std::size_t m = start_clustering(matrix, {}, table, out);
    table.labels = hdbscan_labels(matrix, m, observer);
}

void cluster(ConditionedMatrix&& matrix, FeatureTable& table, std::ostream& out,
             const StepObserver& observer) {
    const std::size_t m = start_clustering(matrix, {}, table, out);
    table.labels = hdbscan_labels(std::move(matrix), m, observer);
}

void cluster(ConditionedEvents&& events, FeatureTable& table, std::ostream& out,
             const StepObserver& observer) {
    if (events.row_of_event.empty()) {
        cluster(std::move(events.matrix), table, out, observer);
        return;
    }
    const std::size_t m = start_clustering(events.matrix, events.weight, table, out);
    const std::vector<int> row_labels =
        hdbscan_labels(std::move(events.matrix), events.weight, m, observer);
    table.labels.resize(events.events);
    for (std::size_t i = 0; i < events.events; ++i)
        table.labels[i] = row_labels[events.row_of_event[i]];
}
