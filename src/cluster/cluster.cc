#include "cluster/cluster.h"

#include <cmath>
#include <ostream>

#include "run_failure.h"

std::size_t min_cluster_size(std::size_t n, std::size_t d) {
    return static_cast<std::size_t>(std::sqrt(static_cast<double>(n * d)));
}

void cluster(const ConditionedMatrix&, FeatureTable&, std::ostream& out) {
    out << "\tClustering...\n";
    throw RunFailure("clustering: not implemented yet");
}
