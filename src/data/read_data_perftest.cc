// Reading a host export of a million events by 30 columns: throughput and
// peak resident memory of read_data, on one thread and on every CPU.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/read_data.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "sample.h"
#include "temp_dir.h"

namespace {

// Peak resident set size of this process in MiB (macOS reports bytes, Linux KiB).
double peak_rss_mib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);
#else
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
}

struct SampleFile {
    testing_support::TempDir dir{"read-data-perf"};
    std::string path = dir.file("events.csv");
    std::uintmax_t bytes = 0;
    SampleFile() {
        // Written by a child process, so that the generator's own memory does
        // not count in this process's peak resident size.
        pid_t child = fork();
        if (child < 0) std::abort();
        if (child == 0) {
            SampleOptions options;
            options.events = 1'000'000;
            options.seed = 7;
            options.extra_columns = 17;  // 13 channels of the sample + 17 = 30 columns
            std::ofstream csv(path, std::ios::binary);
            write_sample(csv, options);
            csv.close();
            _exit(csv ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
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
        EventData data = with_thread_limit(threads, [&] { return read_data(file.path, patterns, out); });
        benchmark::DoNotOptimize(data.table.params.data());
        out.str({});
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes));
    state.counters["file_MiB"] = static_cast<double>(file.bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["peak_rss_before_MiB"] = rss_before;
}
BENCHMARK(BM_read_data)
    ->Arg(1)
    ->Arg(static_cast<std::int64_t>(usable_cpu_count()))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
