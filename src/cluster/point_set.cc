#include "cluster/point_set.h"

#include <algorithm>
#include <cmath>

#include "parallel/for_each_index.h"

namespace {

// Rows (or coordinates) per task; fewer in all run on the calling thread.
constexpr std::size_t block_rows = 16384;

std::size_t blocks_of(std::size_t n) { return (n + block_rows - 1) / block_rows; }

bool complete_row(const double* row, std::size_t cols) {
    bool complete = true;
    for (std::size_t j = 0; j < cols; ++j) complete = complete && !std::isnan(row[j]);
    return complete;
}

// A column that is only centred can keep huge values, whose squared
// distances would overflow to infinity. Scaling every coordinate by one
// power of two scales every distance alike, which leaves the hierarchy,
// the stabilities' order and so the labels as they are.
void scale_huge_coordinates(PointSet& points) {
    std::vector<double>& coords = points.coords;
    const std::size_t blocks = blocks_of(coords.size());
    std::vector<double> largest(blocks, 0.0);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        double big = 0.0;
        for (std::size_t k = b * block_rows; k < std::min(coords.size(), (b + 1) * block_rows); ++k)
            big = std::max(big, std::fabs(coords[k]));
        largest[b] = big;
    });
    const double biggest = blocks == 0 ? 0.0 : *std::max_element(largest.begin(), largest.end());
    if (biggest <= 0x1p500) return;
    int exponent = 0;
    std::frexp(biggest, &exponent);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        for (std::size_t k = b * block_rows; k < std::min(coords.size(), (b + 1) * block_rows); ++k)
            coords[k] = std::ldexp(coords[k], 500 - exponent);
    });
}

// How many complete rows each block of `block_rows` rows holds, as the
// first row of each block among the points: start[b] to start[b + 1].
std::vector<std::size_t> block_starts(const ConditionedMatrix& matrix) {
    const std::size_t d = matrix.cols;
    const std::size_t blocks = blocks_of(matrix.rows);
    std::vector<std::size_t> start(blocks + 1, 0);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        std::size_t complete = 0;
        for (std::size_t i = b * block_rows; i < std::min(matrix.rows, (b + 1) * block_rows); ++i)
            complete += complete_row(&matrix.values[i * d], d);
        start[b + 1] = complete;
    });
    for (std::size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
    return start;
}

}  // namespace

PointSet clusterable_points(const ConditionedMatrix& matrix) {
    PointSet points;
    const std::size_t d = matrix.cols;
    points.dims = d;
    // Blocks of rows side by side: first how many complete rows each holds,
    // then each copies its own to where the blocks before it end, so that
    // the points are in row order whatever the threads.
    const std::vector<std::size_t> start = block_starts(matrix);
    const std::size_t blocks = start.size() - 1;
    points.coords.resize(start[blocks] * d);
    points.rows.resize(start[blocks]);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        std::size_t at = start[b];
        for (std::size_t i = b * block_rows; i < std::min(matrix.rows, (b + 1) * block_rows); ++i) {
            const double* row = &matrix.values[i * d];
            if (!complete_row(row, d)) continue;
            std::copy(row, row + d, points.coords.begin() + static_cast<std::ptrdiff_t>(at * d));
            points.rows[at++] = static_cast<std::uint32_t>(i);
        }
    });
    scale_huge_coordinates(points);
    return points;
}

PointSet clusterable_points(ConditionedMatrix&& matrix) {
    PointSet points;
    const std::size_t d = matrix.cols;
    points.dims = d;
    const std::vector<std::size_t> start = block_starts(matrix);
    const std::size_t count = start.back();
    points.rows.reserve(count);
    // The complete rows move to the front of the matrix's own values, which
    // become the coordinates: the values are never held twice. A row only
    // ever moves towards the front, over rows already moved, so this pass
    // keeps to one thread.
    double* const values = matrix.values.data();
    for (std::size_t i = 0, kept = 0; i < matrix.rows; ++i) {
        const double* row = values + i * d;
        if (!complete_row(row, d)) continue;
        if (kept != i) std::copy(row, row + d, values + kept * d);
        points.rows.push_back(static_cast<std::uint32_t>(i));
        ++kept;
    }
    matrix.values.resize(count * d);
    points.coords = std::move(matrix.values);
    matrix = ConditionedMatrix{};
    scale_huge_coordinates(points);
    return points;
}
