#include "cluster/hdbscan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two tight groups of 20 points on a line, far apart.
ConditionedMatrix two_groups() {
    ConditionedMatrix m;
    m.cols = 2;
    for (int i = 0; i < 40; ++i) {
        m.values.push_back((i < 20 ? 0.0 : 100.0) + 0.01 * i);
        m.values.push_back(0.003 * (i % 5));
    }
    m.rows = 40;
    return m;
}

TEST(HdbscanTest, ObserverHearsEveryStepOnceInOrderAndChangesNoLabel) {
    const ConditionedMatrix matrix = two_groups();
    std::vector<std::string> steps;
    const std::vector<int> observed =
        hdbscan_labels(matrix, 5, [&](std::string_view step) { steps.emplace_back(step); });
    EXPECT_EQ(observed, hdbscan_labels(matrix, 5));
    EXPECT_EQ(observed.front(), 0);
    EXPECT_EQ(observed.back(), 1);
    const std::vector<std::string> expected = {
        "clusterable_points", "distinct_points", "kd_tree",
        "core_distances",     "spanning_tree",   "merge_tree",
        "condense",           "select_clusters", "label_points"};
    EXPECT_EQ(steps, expected);
}

}  // namespace
