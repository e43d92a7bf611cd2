// Disjoint sets against a plain relabelling of every member on each join, over
// seeded sequences of joins (some of them within one set already).
#include "cluster/disjoint_set.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(DisjointSetTest, AgreesWithRelabellingAndKeepsSmallestMemberAsRoot) {
    const std::size_t sizes[] = {1, 2, 3, 17, 200, 1000};
    std::uint64_t seed = 1;
    for (std::size_t n : sizes) {
        for (int rep = 0; rep < 3; ++rep, ++seed) {
            SCOPED_TRACE("n=" + std::to_string(n) + " seed=" + std::to_string(seed));
            std::mt19937_64 rng(seed);
            DisjointSet sets(n);
            std::vector<std::uint32_t> label(n);  // the reference: smallest member of the set
            for (std::uint32_t i = 0; i < n; ++i) label[i] = i;
            for (std::size_t step = 0; step < 2 * n; ++step) {
                auto x = static_cast<std::uint32_t>(rng() % n);
                auto y = static_cast<std::uint32_t>(rng() % n);
                std::uint32_t rx = sets.find(x), ry = sets.find(y);
                ASSERT_EQ(rx, label[x]);
                ASSERT_EQ(ry, label[y]);
                if (rx == ry) continue;
                std::uint32_t root = sets.join_roots(rx, ry);
                ASSERT_EQ(root, std::min(rx, ry));
                const std::uint32_t gone = std::max(rx, ry);
                for (std::uint32_t& l : label)
                    if (l == gone) l = root;
            }
            EXPECT_EQ(sets.flatten(), label);
            for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(sets.find(i), label[i]);
        }
    }
}

}  // namespace
