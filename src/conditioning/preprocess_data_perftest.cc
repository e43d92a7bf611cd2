// Conditioning a million events of three parameters, as read from a host
// export (integer and floating columns), on one thread and on every CPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>

#include "benchmark_support.h"
#include "conditioning/preprocess_data.h"
#include "parallel/thread_limit.h"

namespace {

constexpr std::size_t events = 1'000'000;

// The generator starts from a fixed state, so each run conditions the same values.
FeatureTable million_events() {
    FeatureTable table;
    table.num_events = events;
    Column dna, s_marker, mitosis;
    dna.type = ColumnType::integer;
    s_marker.type = ColumnType::floating;
    mitosis.type = ColumnType::floating;
    std::uint64_t x = 1;
    for (std::size_t i = 0; i < events; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits times 2^-53 fill a double exactly, giving r in [0, 1).
        const auto r = static_cast<double>(x >> 11) * 0x1p-53;
        dna.integers.push_back(static_cast<std::int64_t>(40000 + r * 60000));
        // Rows 0, 97, 194 and so on, 10,310 in all, have no logarithm under the default S
        // transform, so the missing-value path is timed too.
        s_marker.doubles.push_back(i % 97 == 0 ? -3.0 : 10.0 + r * 5000.0);
        mitosis.doubles.push_back(r * 800.0);
    }
    table.params = {dna, s_marker, mitosis};
    return table;
}

void BM_preprocess_data(benchmark::State& state) {
    // Built once, outside the timed loop, and shared by every thread count.
    static const FeatureTable table = million_events();
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::ostringstream out;
    for (auto _ : state) {
        ConditionedMatrix matrix =
            with_thread_limit(threads, [&] { return preprocess_data(table, out); });
        benchmark::DoNotOptimize(matrix.values.data());
        // Emptied each time, or the progress lines would pile up over the iterations.
        out.str({});
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events));
}
// Wall time, because the calling thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_preprocess_data)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
