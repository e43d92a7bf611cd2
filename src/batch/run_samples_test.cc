#include "batch/run_samples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "parallel/for_each_index.h"
#include "parallel/thread_limit.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(RunSamplesTest, LargestFilesStartFirstAndEqualOnesInInputOrder) {
    TempDir dir;
    std::vector<SampleInput> samples;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::size_t>>{
             {"a", 10}, {"b", 30}, {"c", 10}, {"d", 20}, {"e", 30}}) {
        write_file(dir.file(name), std::string(bytes, 'x'));
        samples.push_back({name, dir.file(name)});
    }
    samples.push_back({"gone", dir.file("gone")});
    EXPECT_EQ(start_order(samples), (std::vector<std::size_t>{1, 4, 3, 0, 2, 5}));
}

TEST(RunSamplesTest, EverySampleOnceAtMostSoManyAtATime) {
    std::vector<SampleInput> samples(40, SampleInput{"s", "/nonexistent"});
    for (std::size_t threads : {1u, 4u}) {
        for (std::size_t in_flight : {1u, 3u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(in_flight));
            std::vector<int> runs(samples.size(), 0);
            std::vector<std::size_t> finished;
            std::atomic<std::size_t> running{0}, most{0};
            std::vector<long> inner(samples.size(), 0);
            with_thread_limit(threads, [&] {
                run_side_by_side(
                    samples, in_flight,
                    [&](std::size_t k) {
                        const std::size_t now = ++running;
                        std::size_t seen = most.load();
                        while (now > seen && !most.compare_exchange_weak(seen, now)) {
                        }
                        ++runs[k];
                        // A sample's own parallel step inside the work.
                        std::vector<long> part(1000);
                        parallel_for_each_index(part.size(), 16, [&](std::size_t i) {
                            part[i] = static_cast<long>(i);
                        });
                        for (long v : part) inner[k] += v;
                        --running;
                    },
                    [&](std::size_t k) { finished.push_back(k); });
            });
            EXPECT_EQ(runs, std::vector<int>(samples.size(), 1));
            EXPECT_EQ(inner, std::vector<long>(samples.size(), 999 * 1000 / 2));
            EXPECT_EQ(finished.size(), samples.size());
            EXPECT_LE(most.load(), in_flight);
        }
    }
}

}  // namespace
