// The clustering on small matrices of few-level whole-number columns with far
// outliers, decoded from bytes: the fuzz target's entry, which the property
// test of the clustering also drives with seeded random bytes. Whatever the
// matrix, the clustering must end, give the brute-force reference's labels
// (or refuse where the reference refuses) and the same labels on one thread
// and on three.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/reference/reference_hdbscan.h"
#include "cluster/cluster.h"
#include "cluster/hdbscan.h"
#include "conditioned_matrix.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"

namespace fuzz_entries {

// Rows beyond this are not read, so that the quadratic reference stays quick.
constexpr std::size_t max_clustering_rows = 300;

// A value byte at or above this picks one of the far values; one just below
// it is a missing value.
constexpr std::uint8_t first_far_byte = 0xf8;
constexpr std::uint8_t missing_byte = 0xf7;

struct ClusteringInput {
    ConditionedMatrix matrix;
    std::size_t m = 0;
};

// Byte 0: columns (1 to 4, low two bits) and the form (next two bits): the
// values as they are, each column standardised ((x - mean) / sd, as
// conditioning leaves a column), or all squeezed into a narrow band away from
// 0 (x * 1e-7 + 0.2), where the differences between levels are tiny next to
// the coordinates. Byte 1: the minimum cluster size, the classifier's own for
// the matrix's size below 160, else 2 to 17 (which may exceed the rows).
// Then two bytes per column: its number of levels (1 to 4) and their step,
// and their offset; levels lie at offset + step * (k - levels / 2), so that
// they take both signs and 0. The rest are the rows, a byte per value: the
// value's level (the byte modulo the levels; -0 for a level of 0 when its top
// bit is set), a missing value, or a far value.
inline ClusteringInput clustering_input(const std::uint8_t* data, std::size_t size) {
    static const double steps[] = {1.0, 2.0, 5.0, 50.0, 100.0, 500.0, 0.5, 1e-6};
    static const double offsets[] = {0.0, 0.0, 1.0, -1.0, 100.0, -250.0, 1e6, 0.1};
    static const double far[] = {1.5e8, -1.5e8, 1e12, -3e7, 1e100, 4e5, -1e15, 0x1p40};
    ClusteringInput in;
    if (size < 2) return in;
    const std::size_t d = 1 + data[0] % 4;
    const unsigned form = (data[0] >> 2) % 4;
    std::size_t at = 2;
    std::vector<std::size_t> levels(d, 1);
    std::vector<double> step(d, 1.0), offset(d, 0.0);
    for (std::size_t j = 0; j < d && at + 1 < size; ++j, at += 2) {
        levels[j] = 1 + data[at] % 4;
        step[j] = steps[(data[at] >> 2) % 8];
        offset[j] = offsets[data[at + 1] % 8];
    }
    const std::size_t rows = std::min(max_clustering_rows, (size - std::min(size, at)) / d);
    in.matrix = ConditionedMatrix{rows, d, std::vector<double>(rows * d)};
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < d; ++j) {
            const std::uint8_t v = data[at + i * d + j];
            double x;
            if (v >= first_far_byte) {
                x = far[v - first_far_byte];
            } else if (v == missing_byte) {
                x = std::numeric_limits<double>::quiet_NaN();
            } else {
                const auto k =
                    static_cast<double>(v % levels[j]) - static_cast<double>(levels[j] / 2);
                x = offset[j] + step[j] * k;
                if (x == 0.0 && (v & 0x80) != 0) x = -0.0;
            }
            in.matrix.at(i, j) = x;
        }
    }
    if (form == 1) {
        for (std::size_t j = 0; j < d; ++j) {
            double sum = 0.0, count = 0.0;
            for (std::size_t i = 0; i < rows; ++i)
                if (!std::isnan(in.matrix.at(i, j))) sum += in.matrix.at(i, j), count += 1.0;
            const double mean = count > 0.0 ? sum / count : 0.0;
            double squares = 0.0;
            for (std::size_t i = 0; i < rows; ++i)
                if (!std::isnan(in.matrix.at(i, j)))
                    squares += (in.matrix.at(i, j) - mean) * (in.matrix.at(i, j) - mean);
            const double sd = count > 1.0 ? std::sqrt(squares / (count - 1.0)) : 0.0;
            for (std::size_t i = 0; i < rows; ++i) {
                double& x = in.matrix.at(i, j);
                x = sd > 0.0 && std::isfinite(sd) ? (x - mean) / sd : x - mean;
            }
        }
    } else if (form == 2) {
        for (double& x : in.matrix.values) x = x * 1e-7 + 0.2;
    }
    in.m = data[1] < 160 ? min_cluster_size(rows, d) : 2 + data[1] % 16;
    return in;
}

// The matrix, exactly, and the minimum size, for a report.
inline std::string describe_clustering_input(const ClusteringInput& in) {
    std::ostringstream s;
    s << in.matrix.rows << " rows x " << in.matrix.cols << " columns, m = " << in.m << ":\n";
    char value[64];
    for (std::size_t i = 0; i < in.matrix.rows; ++i) {
        for (std::size_t j = 0; j < in.matrix.cols; ++j) {
            std::snprintf(value, sizeof value, "%a", in.matrix.at(i, j));
            s << (j > 0 ? ", " : "  ") << value;
        }
        s << '\n';
    }
    return s.str();
}

// The labels of the fast clustering on `threads` threads and of the
// reference, or whether each refused the minimum size.
struct ClusteringOutcome {
    bool ran = false;
    std::vector<int> labels;
    bool operator==(const ClusteringOutcome&) const = default;
};

inline ClusteringOutcome fast_clustering(const ClusteringInput& in, std::size_t threads) {
    return with_thread_limit(threads, [&] {
        ClusteringOutcome o;
        try {
            o.labels = hdbscan_labels(in.matrix, in.m);
            o.ran = true;
        } catch (const RunFailure&) {
        }
        return o;
    });
}

inline ClusteringOutcome reference_clustering(const ClusteringInput& in) {
    ClusteringOutcome o;
    try {
        o.labels = reference_hdbscan_labels(in.matrix, in.m);
        o.ran = true;
    } catch (const RunFailure&) {
    }
    return o;
}

// What went wrong with the clustering of `in`, or nothing.
inline std::string clustering_problem(const ClusteringInput& in) {
    const ClusteringOutcome expected = reference_clustering(in);
    const ClusteringOutcome one = fast_clustering(in, 1);
    if (one.ran != expected.ran)
        return one.ran ? "the clustering ran where the reference refused"
                       : "the clustering refused where the reference ran";
    if (one.labels != expected.labels) return "labels other than the reference's on one thread";
    if (fast_clustering(in, 3) != one) return "labels on three threads other than on one";
    return {};
}

// The fuzz target's entry: a problem is a fault.
inline void clustering(const std::uint8_t* data, std::size_t size) {
    const ClusteringInput in = clustering_input(data, size);
    const std::string problem = clustering_problem(in);
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz entry fault: %s\n%s", problem.c_str(),
                     describe_clustering_input(in).c_str());
        std::abort();
    }
}

}  // namespace fuzz_entries
