#include "cluster/point_set.h"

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
    return points;
}
