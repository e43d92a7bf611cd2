#include "cluster/cluster.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "cluster/hdbscan.h"
#include "console_lines.h"
#include "run_failure.h"
#include "run_settings.h"

namespace {

// Rows of `matrix` with a value in every column: the ones clustering groups.
std::size_t clusterable_rows(const ConditionedMatrix& matrix) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < matrix.rows; ++i) {
        const double* row = matrix.values.data() + i * matrix.cols;
        rows +=
            std::none_of(row, row + matrix.cols, [](double x) { return std::isnan(x); }) ? 1 : 0;
    }
    return rows;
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
    const std::size_t m = run_min_cluster_size(table);
    out << clustering_line;
    out.flush();
    if (table.min_cluster_size) {
        // The chosen size must leave room for a cluster among the events that
        // can be clustered, which only now are known.
        if (const std::size_t rows = clusterable_rows(matrix); m > rows) {
            throw RunFailure("option --" + std::string(min_cluster_size_option) + ": " +
                             std::to_string(m) + " is more than the " + std::to_string(rows) +
                             " events that can be clustered; give a value from 2 to " +
                             std::to_string(rows));
        }
    }
    table.labels = hdbscan_labels(matrix, m, observer);
}
