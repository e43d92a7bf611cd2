// Runs the fast HDBSCAN and the brute-force reference over a few hundred
// seeded random matrices (tight and loose blobs, noise, duplicates, integer
// grids full of ties, missing rows) and requires identical labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/cluster.h"
#include "cluster/hdbscan.h"
#include "random_matrices.h"
#include "reference_hdbscan.h"
#include "run_failure.h"

namespace {

using testing_support::case_count;
using testing_support::describe;
using testing_support::make_case;
using testing_support::pick;
using testing_support::RandomCase;

std::string describe_mismatch(const std::vector<int>& fast, const std::vector<int>& reference) {
    auto cluster_count = [](const std::vector<int>& labels) {
        return labels.empty() ? 0
                              : std::max(0, *std::max_element(labels.begin(), labels.end()) + 1);
    };
    std::ostringstream s;
    s << "fast found " << cluster_count(fast) << " clusters, reference "
      << cluster_count(reference);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < fast.size() && shown < 10; ++i) {
        if (fast[i] != reference[i]) {
            s << "\n  row " << i << ": fast " << fast[i] << ", reference " << reference[i];
            ++shown;
        }
    }
    return s.str();
}

std::vector<int> fast_labels(const ConditionedMatrix& mx, std::size_t m) {
    return hdbscan_labels(mx, m);
}

// Labels of `mx`, or nothing when the clustering refused the minimum size.
template <typename Clusterer>
bool try_labels(Clusterer clusterer, const ConditionedMatrix& mx, std::size_t m,
                std::vector<int>& labels) {
    try {
        labels = clusterer(mx, m);
        return true;
    } catch (const RunFailure&) {
        return false;
    }
}

TEST(HdbscanPropertyTest, FastLabelsEqualReference) {
    std::size_t failures = 0;
    for (std::size_t index = 0; index < case_count && failures < 10; ++index) {
        const RandomCase c = make_case(index);
        std::vector<int> expected, actual;
        const bool reference_ran = try_labels(reference_hdbscan_labels, c.matrix, c.m, expected);
        const bool fast_ran = try_labels(fast_labels, c.matrix, c.m, actual);
        if (reference_ran != fast_ran) {
            ADD_FAILURE() << (fast_ran ? "fast path accepted" : "fast path refused")
                          << " what the reference " << (reference_ran ? "accepted" : "refused")
                          << "\n"
                          << describe(c);
            ++failures;
        } else if (actual != expected) {
            ADD_FAILURE() << describe_mismatch(actual, expected) << "\n" << describe(c);
            ++failures;
        }
    }
}

// The reference itself keeps the rules that later steps rely on, over the
// same inputs: -3 exactly for missing rows, no single cluster, every cluster
// at least m rows, numbering by lowest row; missing rows change nothing for
// the others; and the clustering does not depend on the row order.
TEST(HdbscanPropertyTest, ReferenceKeepsLabelRules) {
    std::size_t refused = 0;
    std::size_t with_clusters = 0;
    for (std::size_t index = 0; index < case_count; ++index) {
        const RandomCase c = make_case(index);
        SCOPED_TRACE(describe(c));
        const ConditionedMatrix& mx = c.matrix;
        std::vector<int> labels;
        const bool ran = try_labels(reference_hdbscan_labels, mx, c.m, labels);
        ASSERT_EQ(ran, c.m >= 2 && c.m <= c.clusterable);
        if (!ran) {
            ++refused;
            continue;
        }
        ASSERT_EQ(labels.size(), mx.rows);

        std::vector<std::size_t> sizes;
        ConditionedMatrix present{0, mx.cols, {}};
        std::vector<int> present_labels;
        for (std::size_t i = 0; i < mx.rows; ++i) {
            bool missing = false;
            for (std::size_t j = 0; j < mx.cols; ++j) missing = missing || std::isnan(mx.at(i, j));
            ASSERT_EQ(labels[i] == -3, missing) << "row " << i;
            ASSERT_GE(labels[i], -3);
            ASSERT_NE(labels[i], -2);
            if (labels[i] >= 0) {
                // A new number appears only right after the last one.
                ASSERT_LE(static_cast<std::size_t>(labels[i]), sizes.size()) << "row " << i;
                if (static_cast<std::size_t>(labels[i]) == sizes.size()) sizes.push_back(0);
                ++sizes[static_cast<std::size_t>(labels[i])];
            }
            if (!missing) {
                ++present.rows;
                for (std::size_t j = 0; j < mx.cols; ++j) present.values.push_back(mx.at(i, j));
                present_labels.push_back(labels[i]);
            }
        }
        ASSERT_NE(sizes.size(), 1u);
        for (std::size_t s : sizes) ASSERT_GE(s, c.m);
        if (!sizes.empty()) ++with_clusters;
        if (present.rows != mx.rows) {
            ASSERT_EQ(reference_hdbscan_labels(present, c.m), present_labels);
        }

        if (mx.rows <= 600) {
            std::mt19937_64 rng(c.seed ^ 0xabcdef);
            std::vector<std::size_t> order(mx.rows);
            for (std::size_t i = 0; i < mx.rows; ++i) order[i] = i;
            for (std::size_t i = mx.rows; i > 1; --i)
                std::swap(order[i - 1], order[pick(rng, 0, i - 1)]);
            ConditionedMatrix shuffled{mx.rows, mx.cols, {}};
            std::vector<int> shuffled_expected;
            for (std::size_t i : order) {
                for (std::size_t j = 0; j < mx.cols; ++j) shuffled.values.push_back(mx.at(i, j));
                shuffled_expected.push_back(labels[i]);
            }
            ASSERT_TRUE(same_partition(reference_hdbscan_labels(shuffled, c.m), shuffled_expected));
        }
    }
    // The inputs reach both refusals and real clusterings.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(with_clusters, case_count / 4);
}

}  // namespace
