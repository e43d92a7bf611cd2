// The result step on a million events: building the output CSV text and
// writing it as a file, on one thread and on every CPU.
#include <benchmark/benchmark.h>

#include <string>

#include "benchmark_support.h"
#include "output/output_csv.h"
#include "output/results.h"
#include "temp_dir.h"
#include "parallel/thread_limit.h"

namespace {

constexpr std::size_t events = 1'000'000;

FeatureTable million_events(ColumnType number_type) {
    const Phase cycle[] = {Phase::g1, Phase::s_early, Phase::s_late, Phase::g2, Phase::outliers};
    FeatureTable table;
    table.num_events = events;
    table.phase.resize(events);
    for (std::size_t i = 0; i < events; ++i) table.phase[i] = cycle[i % std::size(cycle)];
    Column numbers;
    numbers.name = "EventNumberDP";
    numbers.type = number_type;
    for (std::size_t i = 0; i < events; ++i) {
        if (number_type == ColumnType::integer) {
            numbers.integers.push_back(static_cast<std::int64_t>(i));
        } else {
            numbers.doubles.push_back(static_cast<double>(i) * 1.25);
        }
    }
    add_derived_column(table, "Vantile Population_7");
    add_event_numbers(table, numbers);
    return table;
}

void BM_OutputCsvText(benchmark::State& state) {
    FeatureTable table = million_events(static_cast<ColumnType>(state.range(0)));
    const auto threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        std::string text = with_thread_limit(threads, [&] { return output_csv_text(table); });
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events));
}
BENCHMARK(BM_OutputCsvText)
    ->ArgsProduct({{static_cast<int>(ColumnType::integer), static_cast<int>(ColumnType::floating)},
                   {1, testing_support::all_cpus()}})
    ->ArgNames({"type", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WriteOutputCsv(benchmark::State& state) {
    FeatureTable table = million_events(ColumnType::floating);
    const testing_support::TempDir folder("cellcycle-bench");
    const std::string path = folder.file("out.csv");
    const auto threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) with_thread_limit(threads, [&] { write_output_csv(table, path); });
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events));
}
BENCHMARK(BM_WriteOutputCsv)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
