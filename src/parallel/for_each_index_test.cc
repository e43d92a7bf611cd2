// The fork/join helper: every index once, the lowest failure rethrown after
// the join, and small counts on the calling thread in order.
#include "parallel/for_each_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parallel/thread_limit.h"

namespace {

TEST(ForEachIndexTest, EveryIndexOnceOnEveryThreadCount) {
    for (std::size_t threads : {1u, 2u, 8u}) {
        for (std::size_t grain : {0u, 1u, 7u, 1000u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, grain " + std::to_string(grain));
            // Plain counters: each index is its own, and the join makes them
            // visible here (to the thread sanitizer too).
            std::vector<int> runs(5000, 0);
            with_thread_limit(threads, [&] {
                parallel_for_each_index(runs.size(), grain, [&](std::size_t i) { ++runs[i]; });
            });
            EXPECT_EQ(runs, std::vector<int>(runs.size(), 1));
        }
    }
}

TEST(ForEachIndexTest, FewIndicesRunInOrderOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> order;
    with_thread_limit(8, [&] {
        parallel_for_each_index(16, 16, [&](std::size_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
    });
    std::vector<std::size_t> expected(16);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(ForEachIndexTest, LowestFailedIndexIsRethrownAfterTheJoin) {
    for (std::size_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        std::vector<int> runs(20000, 0);
        try {
            with_thread_limit(threads, [&] {
                parallel_for_each_index(runs.size(), 1, [&](std::size_t i) {
                    ++runs[i];
                    if (i % 5000 == 1234) throw std::runtime_error(std::to_string(i));
                });
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "1234");
        }
        // Every index below the lowest failure ran; none ran twice.
        for (std::size_t i = 0; i <= 1234; ++i) ASSERT_EQ(runs[i], 1) << i;
        for (int r : runs) ASSERT_LE(r, 1);
    }
}

}  // namespace
