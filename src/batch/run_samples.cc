#include "batch/run_samples.h"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <system_error>

#include "parallel/task_edges.h"

std::vector<std::size_t> start_order(const std::vector<SampleInput>& samples) {
    std::vector<std::uintmax_t> sizes;
    sizes.reserve(samples.size());
    for (const SampleInput& sample : samples) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(sample.path, ec);
        sizes.push_back(ec ? 0 : size);
    }
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

void run_side_by_side(const std::vector<SampleInput>& samples, std::size_t in_flight,
                      const std::function<void(std::size_t)>& work,
                      const std::function<void(std::size_t)>& done) {
    const std::vector<std::size_t> order = start_order(samples);
    // What is set up here reaches every piece of the pipeline, and what the
    // pieces wrote reaches the return, in the thread sanitizer's eyes too
    // (task_edges.h): each piece begins with task_started and ends with
    // task_ended, after its last access to anything shared.
    TaskEdges edges;
    std::atomic<std::size_t> next{0};  // read by one piece at a time, on any thread
    std::mutex done_mutex;
    edges.before_fork();
    // A pipeline's tokens bound the samples in flight, and so their memory.
    tbb::parallel_pipeline(
        std::max<std::size_t>(in_flight, 1),
        tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                            [&](tbb::flow_control& control) -> std::size_t {
                                                edges.task_started();
                                                const std::size_t at =
                                                    next.fetch_add(1, std::memory_order_relaxed);
                                                const bool past_end = at >= order.size();
                                                const std::size_t k = past_end ? 0 : order[at];
                                                if (past_end) control.stop();
                                                edges.task_ended();
                                                return k;
                                            }) &
            tbb::make_filter<std::size_t, void>(tbb::filter_mode::parallel, [&](std::size_t k) {
                edges.task_started();
                // Isolated, so that a thread joining this sample's parallel
                // steps helps only with them.
                tbb::this_task_arena::isolate([&] { work(k); });
                {
                    std::lock_guard<std::mutex> lock(done_mutex);
                    done(k);
                }
                edges.task_ended();
            }));
    edges.after_join();
}
