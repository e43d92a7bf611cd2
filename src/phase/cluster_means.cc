#include "phase/cluster_means.h"

#include <algorithm>

#include "cluster_label.h"

namespace {

template <typename Value>
void add_column(const std::vector<Value>& values, const std::vector<int>& labels, std::size_t param,
                ClusterMeans& sums) {
    double total = 0.0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int label = labels[i];
        if (!in_a_cluster(label)) continue;
        const double x = static_cast<double>(values[i]);
        total += x;
        sums.per_cluster[static_cast<std::size_t>(label) * sums.num_params + param] += x;
    }
    sums.overall[param] = total;
}

}  // namespace

ClusterMeans cluster_means(const FeatureTable& table, std::size_t num_params) {
    ClusterMeans means;
    means.num_params = std::min(num_params, table.params.size());
    std::size_t clustered = 0;
    for (int label : table.labels) {
        if (!in_a_cluster(label)) continue;
        ++clustered;
        means.num_clusters = std::max(means.num_clusters, static_cast<std::size_t>(label) + 1);
    }
    const std::size_t k = means.num_clusters;
    const std::size_t d = means.num_params;
    means.overall.assign(d, 0.0);
    means.per_cluster.assign(k * d, 0.0);
    means.sizes.assign(k, 0);
    for (int label : table.labels) {
        if (in_a_cluster(label)) ++means.sizes[static_cast<std::size_t>(label)];
    }
    for (std::size_t j = 0; j < d; ++j) {
        const Column& column = table.params[j];
        if (column.type == ColumnType::integer) {
            add_column(column.integers, table.labels, j, means);
        } else if (column.type == ColumnType::floating) {
            add_column(column.doubles, table.labels, j, means);
        }
    }
    const double total = static_cast<double>(clustered);
    for (std::size_t j = 0; j < d; ++j) means.overall[j] /= total;
    for (std::size_t L = 0; L < k; ++L) {
        const double size = static_cast<double>(means.sizes[L]);
        for (std::size_t j = 0; j < d; ++j) means.per_cluster[L * d + j] /= size;
    }
    return means;
}
