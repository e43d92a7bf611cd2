#include "conditioning/preprocess_data.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "console_lines.h"
#include "base/error_text.h"
#include "parallel/equal_rows.h"
#include "parallel/for_each_index.h"
#include "run_failure.h"

namespace {

// Spacing of doubles at 1 (2^-52): the scale of rounding noise in the constant test.
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// Clustering needs the roles up to the S marker.
constexpr std::size_t required_params = position_of(Role::s_marker) + 1;
static_assert(required_params == 2, "the report of too few parameters counts them in words");

std::string describe_column(const Column& column, std::size_t position) {
    return "parameter column \"" + error_text(column.name) + "\" (selected parameter " +
           std::to_string(position + 1) + ")";
}

// Raw value i of a numeric column as a double; integers go to the nearest double.
double raw_value(const Column& column, std::size_t i) {
    return column.type == ColumnType::integer ? static_cast<double>(column.integers[i])
                                              : column.doubles[i];
}

// Rows per task of the element-wise passes; fewer rows run on the calling thread.
constexpr std::size_t block_rows = 16384;

// One matrix column: values [values, values + n * stride), `stride` apart.
struct StridedColumn {
    double* values;
    std::size_t n;
    std::size_t stride;
    double& operator[](std::size_t i) const { return values[i * stride]; }
};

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

// The power of two that brings `largest`, the largest magnitude of a column,
// near 1, when it lies so far from 1 that squaring it would overflow or
// underflow.
int magnitude_shift(double largest) {
    if (largest == 0.0 || (largest >= 0x1p-400 && largest <= 0x1p400)) return 0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return exponent;
}

// Scaling by a power of two is exact, so with shift 0 this is x itself.
double scaled(double x, int shift) { return shift == 0 ? x : std::ldexp(x, -shift); }

// Two passes: the mean, then the population variance from the deviations, with
// the sum of deviations removing what rounding left in the mean. A column whose
// spread is within rounding noise of its size counts as constant and keeps scale 1.
// The sums run in row order on one thread, so that they do not depend on the
// thread count.
template <typename Values>
ColumnScale column_scale(const Values& values, double largest) {
    ColumnScale result;
    result.shift = magnitude_shift(largest);
    double sum = 0.0;
    for (std::size_t i = 0; i < values.n; ++i) {
        const double x = values[i];
        if (std::isnan(x)) continue;
        sum += scaled(x, result.shift);
        ++result.count;
    }
    if (result.count == 0) return result;
    const double n = static_cast<double>(result.count);
    const double mean = sum / n;
    double sum_dev = 0.0;
    double sum_sq_dev = 0.0;
    for (std::size_t i = 0; i < values.n; ++i) {
        const double x = values[i];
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

// What the copying pass learns of one column's values in a block of rows.
struct BlockFacts {
    std::size_t first_infinity;  // row, or the block's end when there is none
    double largest = 0.0;        // magnitude, over the non-missing values
};

[[noreturn]] void fail_on_infinity(const Column& column, std::size_t position, double value,
                                   std::size_t row) {
    const char* which = value > 0 ? "positive" : "negative";
    throw RunFailure(describe_column(column, position) + " holds " + which +
                     " infinity, first at event " + std::to_string(row + 1) +
                     " of the input (row " + std::to_string(row) + ")");
}

// The checks before any value is looked at: at least two parameters, none
// of them text, at least one event.
void check_table(const FeatureTable& table) {
    const std::size_t d = table.params.size();
    if (d < required_params) {
        throw RunFailure(
            "conditioning needs at least two selected parameters (the second is "
            "the " +
            std::string(role_long_name(Role::s_marker)) + "), but " + std::to_string(d) +
            (d == 1 ? " was" : " were") + " selected");
    }
    for (std::size_t j = 0; j < d; ++j) {
        const Column& column = table.params[j];
        if (column.type != ColumnType::text) continue;
        throw RunFailure(describe_column(column, j) + " holds text: \"" +
                         error_text(column.first_text_value) + "\" on line " +
                         std::to_string(column.first_text_line) + " of the input file");
    }
    if (table.num_events == 0) throw RunFailure("the events table holds no events");
}

// Whether the doublet gate marked event i.
bool is_doublet(const FeatureTable& table, std::size_t i) {
    return !table.doublet.empty() && table.doublet[i] != 0;
}

// Value i of parameter j as conditioning sees it: raw, through its role's
// transform (missing where the transform has no value for it). A doublet's
// row is missing whole: clustering leaves it out, and its values do not move
// the standardisation.
double event_value(const FeatureTable& table, std::size_t j, std::size_t i) {
    if (is_doublet(table, i)) return std::numeric_limits<double>::quiet_NaN();
    const double x = raw_value(table.params[j], i);
    const Transform transform = table.transforms.at_position(j);
    return transform == identity_transform ? x : transformed_value(transform, x);
}

// One parameter over every event, in event order, through the rows of the
// folded matrix: what column_scale adds up, in the same order as over the
// whole matrix.
struct FoldedColumn {
    const double* rows;  // the distinct rows' values (not yet standardised)
    const std::uint32_t* row_of_event;
    std::size_t n;
    std::size_t stride;
    double operator[](std::size_t i) const { return rows[row_of_event[i] * stride]; }
};

ConditionedMatrix condition_every_event(const FeatureTable& table) {
    const std::size_t d = table.params.size();
    const std::size_t n = table.num_events;
    ConditionedMatrix matrix;
    matrix.rows = n;
    matrix.cols = d;
    matrix.values.resize(n * d);
    std::vector<StridedColumn> columns(d);
    for (std::size_t j = 0; j < d; ++j) {
        assert(column_size(table.params[j]) == n);
        columns[j] = {matrix.values.data() + j, n, d};
    }

    // The raw values, each through its role's transform, into the matrix,
    // block by block side by side, noting each block's first infinity and
    // largest magnitude per column. A value that has no transformed value
    // (zero of either sign and negative values, S-negative cells exported
    // around zero, under a logarithm) becomes missing, as missing values stay;
    // positive infinity stays infinite and ends the run in the infinity check.
    const std::size_t blocks = (n + block_rows - 1) / block_rows;
    std::vector<BlockFacts> facts(blocks * d);
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        const std::size_t begin = b * block_rows;
        const std::size_t end = std::min(n, begin + block_rows);
        for (std::size_t j = 0; j < d; ++j) {
            const StridedColumn& values = columns[j];
            BlockFacts& f = facts[b * d + j];
            f.first_infinity = end;
            double largest_here = 0.0;
            bool infinite = false;
            for (std::size_t i = begin; i < end; ++i) {
                const double x = event_value(table, j, i);
                values[i] = x;
                // max keeps its first argument when the second is NaN.
                largest_here = std::max(largest_here, std::fabs(x));
                infinite |= std::isinf(x);
            }
            f.largest = largest_here;
            if (infinite) {
                std::size_t i = begin;
                while (!std::isinf(values[i])) ++i;
                f.first_infinity = i;
            }
        }
    });
    // The first column (in selection order) with an infinity, at its first row.
    std::vector<double> largest(d, 0.0);
    for (std::size_t j = 0; j < d; ++j) {
        for (std::size_t b = 0; b < blocks; ++b) {
            const BlockFacts& f = facts[b * d + j];
            if (f.first_infinity < std::min(n, (b + 1) * block_rows)) {
                fail_on_infinity(table.params[j], j, columns[j][f.first_infinity],
                                 f.first_infinity);
            }
            largest[j] = std::max(largest[j], f.largest);
        }
    }

    // Each column's sums in row order on one thread; the columns side by side
    // when there are several blocks of rows.
    std::vector<ColumnScale> scales(d);
    parallel_for_each_index(d, blocks > 1 ? 1 : d, [&](std::size_t j) {
        scales[j] = column_scale(columns[j], largest[j]);
    });

    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        const std::size_t begin = b * block_rows;
        const std::size_t end = std::min(n, begin + block_rows);
        double* row = matrix.values.data() + begin * d;
        for (std::size_t i = begin; i < end; ++i, row += d) {
            for (std::size_t j = 0; j < d; ++j) {
                // Missing stays missing: NaN passes through the arithmetic unchanged.
                row[j] = standardise(row[j], scales[j]);
            }
        }
    });
    return matrix;
}

// The bits of a raw value; equal bits give equal conditioned values.
std::uint64_t value_bits(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

ConditionedMatrix preprocess_data(const FeatureTable& table, std::ostream& out) {
    out << preprocessing_line;
    check_table(table);
    return condition_every_event(table);
}

ConditionedEvents condition_events(const FeatureTable& table, std::ostream& out) {
    out << preprocessing_line;
    check_table(table);
    const std::size_t d = table.params.size();
    const std::size_t n = table.num_events;
    ConditionedEvents events;
    events.events = n;
    if (n >= std::size_t{UINT32_MAX}) {
        events.matrix = condition_every_event(table);
        return events;
    }
    // Events whose raw values are the same, bit for bit, and that the doublet
    // gate marked alike.
    EqualRows equal = find_equal_rows(
        n,
        [&](std::size_t i) {
            std::uint64_t h = is_doublet(table, i) ? 0x2545f4914f6cdd1dULL : 0x9e3779b97f4a7c15ULL;
            for (std::size_t j = 0; j < d; ++j)
                h = hash_mix(h ^ value_bits(raw_value(table.params[j], i)));
            return static_cast<std::uint32_t>(h >> 32);
        },
        [&](std::size_t a, std::size_t b) {
            if (is_doublet(table, a) != is_doublet(table, b)) return false;
            for (std::size_t j = 0; j < d; ++j) {
                if (value_bits(raw_value(table.params[j], a)) !=
                    value_bits(raw_value(table.params[j], b)))
                    return false;
            }
            return true;
        });
    if (equal.repeated == 0) {
        equal = EqualRows{};  // its memory goes before the matrix comes
        events.matrix = condition_every_event(table);
        return events;
    }

    // The distinct rows, numbered by their first event, with their values
    // as conditioning sees them, and their events.
    std::vector<std::uint32_t>& row_of_event = equal.lead;
    std::vector<std::uint32_t> first_event;
    for (std::size_t i = 0; i < n; ++i) {
        if (row_of_event[i] == i) first_event.push_back(static_cast<std::uint32_t>(i));
    }
    number_kinds(row_of_event);
    const std::size_t rows = first_event.size();
    ConditionedMatrix& matrix = events.matrix;
    matrix.rows = rows;
    matrix.cols = d;
    matrix.values.resize(rows * d);
    events.weight.assign(rows, 0);
    for (std::uint32_t row : row_of_event) ++events.weight[row];
    parallel_for_each_index((rows + block_rows - 1) / block_rows, 1, [&](std::size_t b) {
        const std::size_t end = std::min(rows, (b + 1) * block_rows);
        for (std::size_t k = b * block_rows; k < end; ++k) {
            for (std::size_t j = 0; j < d; ++j)
                matrix.values[k * d + j] = event_value(table, j, first_event[k]);
        }
    });

    // As over every event: the first column with an infinity, at its first
    // event; each column's largest magnitude; its sums in event order.
    std::vector<double> largest(d, 0.0);
    for (std::size_t j = 0; j < d; ++j) {
        std::size_t first_infinity = n;
        for (std::size_t k = 0; k < rows; ++k) {
            const double x = matrix.values[k * d + j];
            largest[j] = std::max(largest[j], std::fabs(x));
            if (std::isinf(x))
                first_infinity = std::min<std::size_t>(first_infinity, first_event[k]);
        }
        if (first_infinity < n) {
            fail_on_infinity(table.params[j], j,
                             matrix.values[row_of_event[first_infinity] * d + j], first_infinity);
        }
    }
    std::vector<ColumnScale> scales(d);
    parallel_for_each_index(d, 1, [&](std::size_t j) {
        scales[j] = column_scale(FoldedColumn{matrix.values.data() + j, row_of_event.data(), n, d},
                                 largest[j]);
    });
    parallel_for_each_index((rows + block_rows - 1) / block_rows, 1, [&](std::size_t b) {
        const std::size_t end = std::min(rows, (b + 1) * block_rows);
        for (std::size_t k = b * block_rows; k < end; ++k) {
            for (std::size_t j = 0; j < d; ++j) {
                matrix.values[k * d + j] = standardise(matrix.values[k * d + j], scales[j]);
            }
        }
    });
    events.row_of_event = std::move(row_of_event);
    return events;
}
