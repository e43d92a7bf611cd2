// Folding equal points among a million points of three coordinates, on one
// thread and on every CPU: all distinct (the realistic case, where the fold
// must cost next to nothing), half of them at one value, and coordinates of
// 256 levels (a few percent of repeats, which already take the whole copy).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "benchmark_support.h"
#include "cluster/distinct_points.h"
#include "parallel/thread_limit.h"

namespace {

constexpr std::size_t points = 1'000'000;
constexpr std::size_t dims = 3;

enum Kind : std::int64_t { all_distinct, half_at_one_value, levels_256 };

PointSet million_points(Kind kind) {
    PointSet p;
    p.dims = dims;
    std::uint64_t x = 1;
    auto draw = [&] {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(x >> 11) * 0x1p-53;
    };
    for (std::uint32_t i = 0; i < points; ++i) {
        const bool saturated = kind == half_at_one_value && draw() < 0.5;
        for (std::size_t j = 0; j < dims; ++j) {
            double v = saturated ? 1.0 : draw();
            if (kind == levels_256) v = static_cast<double>(static_cast<int>(v * 256.0));
            p.coords.push_back(v);
        }
        p.rows.push_back(i);
    }
    return p;
}

void BM_fold_equal_points(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const PointSet p = million_points(kind);
    const auto threads = static_cast<std::size_t>(state.range(1));
    std::size_t distinct = 0;
    for (auto _ : state) {
        DistinctPoints d = with_thread_limit(threads, [&] { return fold_equal_points(p); });
        distinct = d.folded() ? d.points.size() : p.size();
        benchmark::DoNotOptimize(d.member.data());
    }
    state.counters["distinct"] = static_cast<double>(distinct);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points));
}
BENCHMARK(BM_fold_equal_points)
    ->ArgsProduct({{all_distinct, half_at_one_value, levels_256}, {1, testing_support::all_cpus()}})
    ->ArgNames({"kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
