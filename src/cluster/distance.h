// Squared Euclidean distance, the one formula every stage of the clustering
// uses. Bounds, spanning tree and neighbour search must agree to the last bit,
// so the terms are always summed in coordinate order (the build forbids
// multiply-add contraction).
#pragma once

#include <cstddef>

inline double squared_distance(const double* a, const double* b, std::size_t dims) {
    double sum = 0.0;
    for (std::size_t j = 0; j < dims; ++j) {
        double diff = a[j] - b[j];
        sum += diff * diff;
    }
    return sum;
}
