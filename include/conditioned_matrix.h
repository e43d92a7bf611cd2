// The parameters as clustering sees them: n rows (events, input order) by d
// columns (parameters, selection order), every value finite or NaN (missing).
#pragma once

#include <cstddef>
#include <vector>

struct ConditionedMatrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;  // row-major: values[i * cols + j]

    double at(std::size_t i, std::size_t j) const { return values[i * cols + j]; }
    double& at(std::size_t i, std::size_t j) { return values[i * cols + j]; }
};
