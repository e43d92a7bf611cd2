#include "cluster/hdbscan.h"

#include "run_failure.h"

std::vector<int> hdbscan_labels(const ConditionedMatrix&, std::size_t) {
    throw RunFailure("clustering: not implemented yet");
}
