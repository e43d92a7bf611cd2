#include "cluster/point_set.h"

#include <algorithm>
#include <cmath>

PointSet clusterable_points(const ConditionedMatrix& matrix) {
    PointSet points;
    points.dims = matrix.cols;
    for (std::size_t i = 0; i < matrix.rows; ++i) {
        const double* row = &matrix.values[i * matrix.cols];
        bool complete = true;
        for (std::size_t j = 0; j < matrix.cols; ++j) complete = complete && !std::isnan(row[j]);
        if (!complete) continue;
        points.coords.insert(points.coords.end(), row, row + matrix.cols);
        points.rows.push_back(static_cast<std::uint32_t>(i));
    }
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
    return points;
}
