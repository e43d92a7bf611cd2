#include "cluster/point_set.h"

#include <algorithm>
#include <cmath>

namespace {

bool complete_row(const double* row, std::size_t cols) {
    bool complete = true;
    for (std::size_t j = 0; j < cols; ++j) complete = complete && !std::isnan(row[j]);
    return complete;
}

// A column that is only centred can keep huge values; see below.
void scale_huge_coordinates(PointSet& points);

}  // namespace

PointSet clusterable_points(const ConditionedMatrix& matrix) {
    PointSet points;
    points.dims = matrix.cols;
    for (std::size_t i = 0; i < matrix.rows; ++i) {
        const double* row = &matrix.values[i * matrix.cols];
        if (!complete_row(row, matrix.cols)) continue;
        points.coords.insert(points.coords.end(), row, row + matrix.cols);
        points.rows.push_back(static_cast<std::uint32_t>(i));
    }
    scale_huge_coordinates(points);
    return points;
}

PointSet clusterable_points(ConditionedMatrix&& matrix) {
    PointSet points;
    points.dims = matrix.cols;
    const std::size_t cols = matrix.cols;
    std::size_t count = 0;
    for (std::size_t i = 0; i < matrix.rows; ++i) {
        if (complete_row(&matrix.values[i * cols], cols)) ++count;
    }
    points.rows.reserve(count);
    // The complete rows move to the front of the matrix's own values, which
    // become the coordinates: the values are never held twice.
    double* const values = matrix.values.data();
    for (std::size_t i = 0, kept = 0; i < matrix.rows; ++i) {
        const double* row = values + i * cols;
        if (!complete_row(row, cols)) continue;
        if (kept != i) std::copy(row, row + cols, values + kept * cols);
        points.rows.push_back(static_cast<std::uint32_t>(i));
        ++kept;
    }
    matrix.values.resize(count * cols);
    points.coords = std::move(matrix.values);
    matrix = ConditionedMatrix{};
    scale_huge_coordinates(points);
    return points;
}

namespace {

void scale_huge_coordinates(PointSet& points) {
    // A column that is only centred can keep huge values, whose squared
    // distances would overflow to infinity. Scaling every coordinate by one
    // power of two scales every distance alike, which leaves the hierarchy,
    // the stabilities' order and so the labels as they are.
    double largest = 0.0;
    for (double x : points.coords) largest = std::max(largest, std::fabs(x));
    if (largest > 0x1p500) {
        int exponent = 0;
        std::frexp(largest, &exponent);
        for (double& x : points.coords) x = std::ldexp(x, 500 - exponent);
    }
}

}  // namespace
