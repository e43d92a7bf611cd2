// The clustering gives the same labels on every thread count: the property
// tests' seeded inputs, and a few inputs large enough for every parallel
// step to split its work, clustered on 1, 2, 3 and 8 threads.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cluster/cluster.h"
#include "cluster/hdbscan.h"
#include "parallel/thread_limit.h"
#include "random_matrices.h"
#include "run_failure.h"

namespace {

using testing_support::case_count;
using testing_support::describe;
using testing_support::make_case;

constexpr std::size_t thread_counts[] = {1, 2, 3, 8};

// The labels on `threads` threads, or "refused" when the clustering refused
// the minimum size.
struct Outcome {
    bool ran = false;
    std::vector<int> labels;
    bool operator==(const Outcome&) const = default;
};

Outcome cluster_on(std::size_t threads, const ConditionedMatrix& mx, std::size_t m) {
    return with_thread_limit(threads, [&] {
        Outcome outcome;
        try {
            outcome.labels = hdbscan_labels(mx, m);
            outcome.ran = true;
        } catch (const RunFailure&) {
        }
        return outcome;
    });
}

std::size_t first_difference(const std::vector<int>& a, const std::vector<int>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// Requires the same outcome on every thread count as on one thread; a
// failure message says where the labels first differ.
void expect_same_on_every_thread_count(const ConditionedMatrix& mx, std::size_t m,
                                       const std::string& what) {
    const Outcome one = cluster_on(1, mx, m);
    for (std::size_t threads : thread_counts) {
        if (threads == 1) continue;
        const Outcome many = cluster_on(threads, mx, m);
        if (many == one) continue;
        const std::size_t at = first_difference(many.labels, one.labels);
        ADD_FAILURE() << threads << " threads differ from one: "
                      << (many.ran != one.ran ? "one refused, the other ran"
                                              : "first at row " + std::to_string(at))
                      << "\n"
                      << what;
    }
}

TEST(HdbscanThreadsTest, PropertyInputsGiveTheSameLabelsOnEveryThreadCount) {
    for (std::size_t index = 0; index < case_count; ++index) {
        const testing_support::RandomCase c = make_case(index);
        expect_same_on_every_thread_count(c.matrix, c.m, describe(c));
        if (HasFailure()) break;
    }
}

// Blobs of different spreads over noise, with many repeated rows and ties,
// and a share of rows with a missing value: every stage has work to split.
ConditionedMatrix large_input(std::uint64_t seed, std::size_t rows, std::size_t cols) {
    std::mt19937_64 rng(seed);
    auto unit = [&] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
    ConditionedMatrix mx;
    mx.rows = rows;
    mx.cols = cols;
    mx.values.assign(rows * cols, 0.0);
    const std::size_t blobs = 5;
    std::vector<double> centres(blobs * cols);
    for (double& c : centres) c = 20.0 * unit() - 10.0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double roll = unit();
        const std::size_t b = static_cast<std::size_t>(rng() % blobs);
        for (std::size_t j = 0; j < cols; ++j) {
            double v = 0.0;
            if (roll < 0.1) {
                v = 24.0 * unit() - 12.0;  // noise
            } else {
                const double spread = 0.2 + 0.3 * static_cast<double>(b);
                v = centres[b * cols + j] + spread * (unit() + unit() + unit() - 1.5);
            }
            if (roll > 0.9) v = static_cast<double>(static_cast<long>(v * 4.0)) / 4.0;  // ties
            mx.values[i * cols + j] = v;
        }
        if (roll > 0.985)
            mx.values[i * cols + (i % cols)] = std::numeric_limits<double>::quiet_NaN();
    }
    return mx;
}

TEST(HdbscanThreadsTest, LargeInputsGiveTheSameLabelsOnEveryThreadCount) {
    struct Case {
        std::uint64_t seed;
        std::size_t rows, cols;
    };
    for (const Case& c : {Case{7, 20000, 2}, Case{8, 40000, 3}, Case{9, 12000, 4}}) {
        const ConditionedMatrix mx = large_input(c.seed, c.rows, c.cols);
        expect_same_on_every_thread_count(mx, min_cluster_size(c.rows, c.cols),
                                          "seed " + std::to_string(c.seed) + ", " +
                                              std::to_string(c.rows) + " x " +
                                              std::to_string(c.cols));
    }
}

}  // namespace
