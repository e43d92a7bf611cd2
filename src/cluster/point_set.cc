#include "cluster/point_set.h"

#include <algorithm>
#include <cmath>

#include "parallel/for_each_index.h"

namespace {

// Rows per task; fewer rows in all run on the calling thread.
constexpr std::size_t block_rows = 16384;

bool complete_row(const double* row, std::size_t cols) {
    bool complete = true;
    for (std::size_t j = 0; j < cols; ++j) complete = complete && !std::isnan(row[j]);
    return complete;
}

}  // namespace

PointSet clusterable_points(const ConditionedMatrix& matrix) {
    PointSet points;
    const std::size_t d = matrix.cols;
    points.dims = d;
    // Blocks of rows side by side: first how many complete rows each holds,
    // then each copies its own to where the blocks before it end, so that
    // the points are in row order whatever the threads.
    const std::size_t blocks = (matrix.rows + block_rows - 1) / block_rows;
    std::vector<std::size_t> start(blocks + 1, 0);
    std::vector<double> largest(blocks, 0.0);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        std::size_t complete = 0;
        for (std::size_t i = b * block_rows; i < std::min(matrix.rows, (b + 1) * block_rows); ++i)
            complete += complete_row(&matrix.values[i * d], d);
        start[b + 1] = complete;
    });
    for (std::size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
    points.coords.resize(start[blocks] * d);
    points.rows.resize(start[blocks]);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        std::size_t at = start[b];
        double big = 0.0;
        for (std::size_t i = b * block_rows; i < std::min(matrix.rows, (b + 1) * block_rows); ++i) {
            const double* row = &matrix.values[i * d];
            if (!complete_row(row, d)) continue;
            std::copy(row, row + d, points.coords.begin() + static_cast<std::ptrdiff_t>(at * d));
            for (std::size_t j = 0; j < d; ++j) big = std::max(big, std::fabs(row[j]));
            points.rows[at++] = static_cast<std::uint32_t>(i);
        }
        largest[b] = big;
    });
    // A column that is only centred can keep huge values, whose squared
    // distances would overflow to infinity. Scaling every coordinate by one
    // power of two scales every distance alike, which leaves the hierarchy,
    // the stabilities' order and so the labels as they are.
    const double biggest = blocks == 0 ? 0.0 : *std::max_element(largest.begin(), largest.end());
    if (biggest > 0x1p500) {
        int exponent = 0;
        std::frexp(biggest, &exponent);
        parallel_for_each_index(blocks, 1, [&](std::size_t b) {
            for (std::size_t k = start[b] * d; k < start[b + 1] * d; ++k)
                points.coords[k] = std::ldexp(points.coords[k], 500 - exponent);
        });
    }
    return points;
}
