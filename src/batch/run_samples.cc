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
    // The runtime's scheduler is built without the thread sanitizer, so the
    // order its tasks keep is out of its sight: what is set up here is
    // published before the pipeline starts and taken by every piece as it
    // begins, and what the samples' work wrote is published as each ends and
    // taken once the pipeline has returned. One atomic operation a piece.
    std::atomic<bool> set_up{false};
    std::atomic<std::size_t> pieces_done{0};
    std::atomic<std::size_t> next{0};  // read by one piece at a time, on any thread
    std::mutex done_mutex;
    set_up.store(true, std::memory_order_release);
    // A pipeline's tokens bound the samples in flight, and so their memory.
    tbb::parallel_pipeline(
        std::max<std::size_t>(in_flight, 1),
        tbb::make_filter<void, std::size_t>(
            tbb::filter_mode::serial_in_order,
            [&](tbb::flow_control& control) -> std::size_t {
                (void)set_up.load(std::memory_order_acquire);
                const std::size_t at = next.fetch_add(1, std::memory_order_relaxed);
                const std::size_t k = at < order.size() ? order[at] : 0;
                pieces_done.fetch_add(1, std::memory_order_release);
                if (at >= order.size()) control.stop();
                return k;
            }) &
            tbb::make_filter<std::size_t, void>(tbb::filter_mode::parallel, [&](std::size_t k) {
                (void)set_up.load(std::memory_order_acquire);
                // Isolated, so that a thread joining this sample's parallel
                // steps helps only with them.
                tbb::this_task_arena::isolate([&] { work(k); });
                {
                    std::lock_guard<std::mutex> lock(done_mutex);
                    done(k);
                }
                pieces_done.fetch_add(1, std::memory_order_release);
            }));
    (void)pieces_done.load(std::memory_order_acquire);
}
