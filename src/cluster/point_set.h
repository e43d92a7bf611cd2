// The clusterable events: rows of the conditioned matrix without a missing value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conditioned_matrix.h"

struct PointSet {
    std::size_t dims = 0;
    std::vector<double> coords;       // row-major, size() * dims values
    std::vector<std::uint32_t> rows;  // the matrix row of each point, ascending
    // How many events each point stands for (equal events folded into one
    // point); empty when every point is one event.
    std::vector<std::uint32_t> weight;

    std::size_t size() const { return rows.size(); }
};

// The rows of `matrix` that hold no NaN, in row order.
PointSet clusterable_points(const ConditionedMatrix& matrix);

// The same, taking over the matrix's values as the coordinates (the matrix is
// left empty), so that they are not held twice.
PointSet clusterable_points(ConditionedMatrix&& matrix);
