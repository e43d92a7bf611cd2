// The raw means that phase naming compares: of every clustered event
// together and of each cluster, per parameter. The report draws and checks
// against the same numbers, so they come from this one computation.
#pragma once

#include <cstddef>
#include <vector>

#include "feature_table.h"

// Raw arithmetic means over the clustered events (labels 0..k-1) of the
// first `num_params` parameters: `overall` over all of them, `per_cluster`
// row-major (k rows of num_params).
struct ClusterMeans {
    std::size_t num_params = 0;
    std::size_t num_clusters = 0;
    std::vector<double> overall;
    std::vector<double> per_cluster;
    std::vector<std::size_t> sizes;  // events of each cluster

    double cluster(int label, std::size_t param) const {
        return per_cluster[static_cast<std::size_t>(label) * num_params + param];
    }
};

// The means of `table`'s first `num_params` parameters (at most its
// parameter count) over its clustered events. Each event's value is added to
// the overall sum and to its cluster's in row order, so a cluster holding
// every clustered event has exactly the overall mean. A text column has no
// values to average: its means stay zero. Without a clustered event, every
// mean is NaN.
ClusterMeans cluster_means(const FeatureTable& table, std::size_t num_params);
