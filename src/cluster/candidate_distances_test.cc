// The selection of a weighted rank among values, against a sort: many
// values close together and a few far off, ties, weights or none, and counts
// on both sides of where buckets take over from comparisons.
#include "cluster/candidate_distances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The expected value comes from adding up weights along a sorted copy. Exact equality is the right
// check, since the selection returns one of its input values rather than a computed one.
TEST(SelectWeightedTest, GivesTheValueWhereTheWeightsReachTheTarget) {
    std::mt19937_64 rng(17);
    const std::size_t counts[] = {1, 2, 17, 47, 48, 49, 100, 333, 2000, 9000};
    for (const std::size_t count : counts) {
        for (int kind = 0; kind < 4; ++kind) {
            for (const bool weighted : {false, true}) {
                SCOPED_TRACE("count=" + std::to_string(count) + " kind=" + std::to_string(kind) +
                             (weighted ? " weighted" : ""));
                std::vector<double> values(count);
                // Without weights these stay at one, so the running sum below counts values and
                // one reference loop serves both cases.
                std::vector<std::int64_t> weights(count, 1);
                for (std::size_t i = 0; i < count; ++i) {
                    // The top 53 bits scaled by 2^-53 give a double in [0, 1) without rounding.
                    const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
                    switch (kind) {
                        case 0: values[i] = u; break;  // spread out
                        case 1:
                            values[i] = static_cast<double>(rng() % 5);
                            break;  // few values, ties
                        case 2:
                            // Index 0 is a far one at every count. Doubles just above 1 are about
                            // 2.2e-16 apart, so the close values share some 450 distinct values
                            // and the larger counts also hold ties.
                            values[i] = i % 50 == 0 ? 1e300 * u : 1.0 + u * 1e-13;
                            break;                        // close, a few far
                        default: values[i] = 3.0; break;  // all equal
                    }
                    if (weighted) weights[i] = static_cast<std::int64_t>(1 + rng() % 9);
                }
                std::vector<std::pair<double, std::int64_t>> sorted;
                for (std::size_t i = 0; i < count; ++i) sorted.emplace_back(values[i], weights[i]);
                std::sort(sorted.begin(), sorted.end());
                std::int64_t total = 0;
                for (const auto& [v, w] : sorted) total += w;
                // Each target stays within 1 and the total, as select_weighted() requires: a total
                // of 1 gives 1 four times, a total of 2 gives 1, 1, 2, 2.
                for (const std::int64_t target :
                     {std::int64_t{1}, total / 3 + 1, total / 2 + 1, total}) {
                    std::int64_t sum = 0;
                    double expected = 0.0;
                    for (const auto& [v, w] : sorted) {
                        sum += w;
                        // With sorted weights 2 and 4, target 2 stops at the first value and
                        // target 3 at the second.
                        if (sum >= target) {
                            expected = v;
                            break;
                        }
                    }
                    // Fresh copies for each target, because the selection reorders both arrays.
                    std::vector<double> v = values;
                    std::vector<std::int64_t> w = weights;
                    ASSERT_EQ(
                        select_weighted(v.data(), weighted ? w.data() : nullptr, count, target),
                        expected)
                        << "target " << target;
                }
            }
        }
    }
}

}  // namespace
