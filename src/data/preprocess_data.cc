#include "data/preprocess_data.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "console_lines.h"
#include "data/report_text.h"
#include "run_failure.h"

namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();
// Spacing of doubles at 1 (2^-52): the scale of rounding noise in the constant test.
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// The S-phase marker sits at position 1 and is the one parameter taken to its logarithm.
constexpr std::size_t s_marker = 1;

std::string describe_column(const Column& column, std::size_t position) {
    return "parameter column \"" + report_text(column.name) + "\" (selected parameter " +
           std::to_string(position + 1) + ")";
}

// The S-marker on a log scale. Only a positive value has a logarithm; zero of
// either sign and negative values (S-negative cells exported around zero) become
// missing, as do missing values. Positive infinity stays infinite and ends the run
// in the infinity check.
double log_s_marker(double x) {
    return x > 0.0 ? std::log(x) : missing;
}

// Copies one raw column into `values` as doubles; integers go to the nearest double.
void copy_as_doubles(const Column& column, std::size_t n, std::vector<double>& values) {
    if (column.type == ColumnType::integer) {
        for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(column.integers[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) values[i] = column.doubles[i];
    }
}

// Mean and scale of one column over its non-missing values.
// The statistics are kept in units of 2^shift, so that the squares of huge
// values do not overflow and those of tiny values do not vanish; shift is 0
// for every everyday magnitude, where nothing is rescaled.
struct ColumnScale {
    std::size_t count = 0;
    int shift = 0;
    double mean = 0.0;   // in units of 2^shift
    double scale = 1.0;  // in units of 2^shift, or 1 in raw units for a constant column
    bool constant = true;
};

// The power of two that brings the largest magnitude of `values` near 1, when
// it lies so far from 1 that squaring it would overflow or underflow.
int magnitude_shift(const std::vector<double>& values) {
    double largest = 0.0;
    for (double x : values) {
        if (!std::isnan(x)) largest = std::max(largest, std::fabs(x));
    }
    if (largest == 0.0 || (largest >= 0x1p-400 && largest <= 0x1p400)) return 0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return exponent;
}

// Scaling by a power of two is exact, so with shift 0 this is x itself.
double scaled(double x, int shift) {
    return shift == 0 ? x : std::ldexp(x, -shift);
}

// Two passes: the mean, then the population variance from the deviations, with
// the sum of deviations removing what rounding left in the mean. A column whose
// spread is within rounding noise of its size counts as constant and keeps scale 1.
ColumnScale column_scale(const std::vector<double>& values) {
    ColumnScale result;
    result.shift = magnitude_shift(values);
    double sum = 0.0;
    for (double x : values) {
        if (std::isnan(x)) continue;
        sum += scaled(x, result.shift);
        ++result.count;
    }
    if (result.count == 0) return result;
    const double n = static_cast<double>(result.count);
    const double mean = sum / n;
    double sum_dev = 0.0;
    double sum_sq_dev = 0.0;
    for (double x : values) {
        if (std::isnan(x)) continue;
        const double dev = scaled(x, result.shift) - mean;
        sum_dev += dev;
        sum_sq_dev += dev * dev;
    }
    const double variance = (sum_sq_dev - sum_dev * sum_dev / n) / n;
    const double noise = n * mean * epsilon;
    result.constant = variance <= n * epsilon * variance + noise * noise;
    result.mean = mean;
    result.scale = result.constant ? 1.0 : std::sqrt(variance);
    return result;
}

// (x - mean) / scale in raw units: a constant column is only centred.
double standardise(double x, const ColumnScale& stats) {
    if (stats.shift == 0) return (x - stats.mean) / stats.scale;
    const double centred = scaled(x, stats.shift) - stats.mean;
    return stats.constant ? std::ldexp(centred, stats.shift) : centred / stats.scale;
}

void check_finite(const std::vector<double>& values, const Column& column,
                  std::size_t position) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isinf(values[i])) continue;
        const char* which = values[i] > 0 ? "positive" : "negative";
        throw RunFailure(describe_column(column, position) + " holds " + which +
                         " infinity, first at event " + std::to_string(i + 1) +
                         " of the input (row " + std::to_string(i) + ")");
    }
}

}  // namespace

ConditionedMatrix preprocess_data(const FeatureTable& table, std::ostream& out) {
    out << preprocessing_line;

    const std::size_t d = table.params.size();
    if (d < 2) {
        throw RunFailure("conditioning needs at least two selected parameters (the second is "
                         "the S-phase marker), but " + std::to_string(d) +
                         (d == 1 ? " was" : " were") + " selected");
    }
    for (std::size_t j = 0; j < d; ++j) {
        const Column& column = table.params[j];
        if (column.type != ColumnType::text) continue;
        throw RunFailure(describe_column(column, j) + " holds text: \"" +
                         report_text(column.first_text_value) + "\" on line " +
                         std::to_string(column.first_text_line) + " of the input file");
    }
    const std::size_t n = table.num_events;
    if (n == 0) throw RunFailure("the events table holds no events");

    ConditionedMatrix matrix;
    matrix.rows = n;
    matrix.cols = d;
    matrix.values.resize(n * d);

    // One column at a time in a contiguous buffer, then scattered into its row-major place.
    std::vector<double> values(n);
    for (std::size_t j = 0; j < d; ++j) {
        const Column& column = table.params[j];
        assert(column_size(column) == n);
        copy_as_doubles(column, n, values);
        if (j == s_marker) {
            for (double& x : values) x = log_s_marker(x);
        }
        check_finite(values, column, j);
        const ColumnScale stats = column_scale(values);
        double* cell = matrix.values.data() + j;
        for (std::size_t i = 0; i < n; ++i, cell += d) {
            // Missing stays missing: NaN passes through the arithmetic unchanged.
            *cell = standardise(values[i], stats);
        }
    }
    return matrix;
}
