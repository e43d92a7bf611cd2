// Core distances of 100,000 points in three coordinates, m = 547 (as the
// clusterer takes for that many events), on one thread and on every CPU:
// blobs like a cell-cycle sample's, and the hard shapes next to them (heavy
// tails, a share of the events at one value, integer channels), which must
// stay within a small factor of the blobs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark_support.h"
#include "cluster/core_distances.h"
#include "cluster/kd_tree.h"
#include "cluster/point_set.h"
#include "parallel/thread_limit.h"

namespace {

constexpr std::size_t points = 100'000;
constexpr std::size_t dims = 3;
constexpr std::size_t m = 547;
constexpr std::size_t leaf_size = 32;  // as the clusterer builds its tree

enum Shape : int {
    blobs,          // three near-normal clusters of different sizes and spreads
    heavy_tails,    // Cauchy-distributed coordinates: a few points extremely far out
    five_at_one,    // blobs, 5% of the events at one value
    twenty_at_one,  // 20%
    half_at_one,    // 50%
    half_folded,    // 50% at one value, folded into one weighted point
    levels_256,     // blobs rounded to 256 integer levels a coordinate
    shape_count,
};

const char* const shape_names[] = {"blobs",      "heavy_tails", "5%_at_one", "20%_at_one",
                                   "50%_at_one", "50%_folded",  "256_levels"};

double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double normal(std::mt19937_64& rng) {
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) sum += uniform01(rng);
    return sum - 6.0;
}

PointSet shape_points(Shape shape) {
    std::mt19937_64 rng(5);
    PointSet p;
    p.dims = dims;
    const double share_at_one = shape == five_at_one                           ? 0.05
                                : shape == twenty_at_one                       ? 0.2
                                : shape == half_at_one || shape == half_folded ? 0.5
                                                                               : 0.0;
    std::size_t at_one = 0;
    for (std::size_t i = 0; i < points; ++i) {
        const double r = uniform01(rng);
        if (r < share_at_one) {
            ++at_one;
            if (shape == half_folded) continue;
            for (std::size_t j = 0; j < dims; ++j) p.coords.push_back(50.0);
        } else if (shape == heavy_tails) {
            for (std::size_t j = 0; j < dims; ++j)
                p.coords.push_back(std::tan(3.14159 * (uniform01(rng) - 0.5)));
        } else {
            // G1, S and G2/M-like blobs.
            const int blob = r < 0.6 ? 0 : r < 0.85 ? 1 : 2;
            const double centre[3][dims] = {{50, 20, 10}, {75, 120, 12}, {100, 25, 40}};
            const double spread[3] = {3.0, 12.0, 5.0};
            for (std::size_t j = 0; j < dims; ++j) {
                double v = centre[blob][j] + spread[blob] * normal(rng);
                if (shape == levels_256) v = std::round(std::fmin(std::fmax(v * 2.0, 0.0), 255.0));
                p.coords.push_back(v);
            }
        }
        if (shape == half_folded) p.weight.push_back(1);
    }
    if (shape == half_folded) {
        for (std::size_t j = 0; j < dims; ++j) p.coords.push_back(50.0);
        p.weight.push_back(static_cast<std::uint32_t>(at_one));
    }
    p.rows.resize(p.coords.size() / dims);
    for (std::size_t i = 0; i < p.rows.size(); ++i) p.rows[i] = static_cast<std::uint32_t>(i);
    return p;
}

void BM_core_distances(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    const KdTree tree = build_kd_tree(shape_points(shape), leaf_size);
    state.SetLabel(shape_names[shape]);
    for (auto _ : state) {
        std::vector<double> core =
            with_thread_limit(threads, [&] { return core_distances(tree, m); });
        benchmark::DoNotOptimize(core.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points));
}
BENCHMARK(BM_core_distances)
    ->ArgsProduct({benchmark::CreateDenseRange(0, shape_count - 1, 1),
                   {1, testing_support::all_cpus()}})
    ->ArgNames({"shape", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
