// Reading a host export of a million events by 30 columns: throughput and
// peak resident memory of read_data, on one thread and on every CPU.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark_support.h"
#include "data/read_data.h"
#include "parallel/thread_limit.h"
#include "sample.h"
#include "temp_dir.h"

namespace {

using testing_support::peak_rss_mib;

struct SampleFile {
    testing_support::TempDir dir{"read-data-perf"};
    std::string path = dir.file("events.csv");
    std::uintmax_t bytes = 0;
    SampleFile() {
        // Written by a child process, so that the generator's own memory does
        // not count in this process's peak resident size.
        testing_support::run_in_child_or_abort(
            [&] { testing_support::write_benchmark_sample(path); });
        bytes = std::filesystem::file_size(path);
    }
};

void BM_read_data(benchmark::State& state) {
    static SampleFile file;
    const double rss_before = peak_rss_mib();
    const std::vector<std::string> patterns = {sample_dna_channel, sample_s_marker_channel,
                                               sample_mitosis_channel};
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::ostringstream out;
    for (auto _ : state) {
        EventData data =
            with_thread_limit(threads, [&] { return read_data(file.path, patterns, out); });
        benchmark::DoNotOptimize(data.table.params.data());
        out.str({});
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes));
    state.counters["file_MiB"] = static_cast<double>(file.bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["peak_rss_before_MiB"] = rss_before;
}
BENCHMARK(BM_read_data)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
