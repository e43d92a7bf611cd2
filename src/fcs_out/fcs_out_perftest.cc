// Writing the events back as an FCS file (--fcs-out) for the benchmarks'
// sample of a million events by 30 columns: from an FCS file of its 30
// columns as 32-bit floats (most significant byte first, as most instruments
// write them) and from its CSV export; the writer alone after a read, and the
// whole classifier run on the FCS file without and with the option, on one
// thread and on every CPU, so that the option's share of the run shows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/run.h"
#include "benchmark_support.h"
#include "data/csv/csv_reader.h"
#include "data/read_data.h"
#include "fcs_out/fcs_out.h"
#include "fcs_writer.h"
#include "parallel/thread_limit.h"
#include "sample.h"
#include "temp_dir.h"

namespace {

using testing_support::TempDir;

// The CSV export and the same events as an FCS file; in a child process, so
// that making them does not count in the benchmark's peak resident size.
void write_files(const std::string& dir) {
    const std::string csv_path = dir + "/events.csv";
    testing_support::write_benchmark_sample(csv_path);
    std::string header;
    {
        std::ifstream csv(csv_path);
        std::getline(csv, header);
    }
    std::vector<std::string> names, patterns;
    std::stringstream fields(header);
    for (std::string name; std::getline(fields, name, ',');) {
        names.push_back(name);
        patterns.push_back("^" + name + "$");
    }
    const EventData data = read_events_file(csv_path, patterns, 1 << 20);
    std::vector<std::vector<double>> events(data.table.num_events);
    for (std::size_t i = 0; i < events.size(); ++i) {
        for (const Column& column : data.table.params) {
            events[i].push_back(column.type == ColumnType::integer
                                    ? static_cast<double>(column.integers[i])
                                    : column.doubles[i]);
        }
    }
    std::vector<testing_support::FcsChannel> channels;
    for (const std::string& name : names) {
        testing_support::FcsChannel c;
        c.name = name;
        c.range = "262144";
        channels.push_back(c);
    }
    testing_support::write_fcs_file(dir + "/events.fcs",
                                    {testing_support::fcs_list_mode('F', true, channels, events)});
}

struct SampleFiles {
    TempDir dir{"fcs-out-perf"};
    SampleFiles() {
        testing_support::run_in_child_or_abort([&] { write_files(dir.path.string()); });
    }
};

const SampleFiles& files() {
    static SampleFiles f;
    return f;
}

class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The writer alone, after the run's read of `input` (phases made up).
void write_benchmark(benchmark::State& state, const char* input_name) {
    const std::string input = files().dir.file(input_name);
    const std::string output = files().dir.file("out.fcs");
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::ostringstream out;
    EventData data = read_data(
        input, {sample_dna_channel, sample_s_marker_channel, sample_mitosis_channel}, out);
    data.table.phase.assign(data.table.num_events, Phase::g1);
    RunSettings settings;
    settings.input_path = input;
    settings.fcs_out_path = output;
    settings.shared.run_id = std::string(1, '7');
    for (auto _ : state) {
        with_thread_limit(threads, [&] {
            write_fcs_out(settings, data);
            return 0;
        });
    }
    const auto bytes = std::filesystem::file_size(output);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["written_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["input_MiB"] =
        static_cast<double>(std::filesystem::file_size(input)) / (1024.0 * 1024.0);
    std::filesystem::remove(output);
}

void BM_write_fcs_from_fcs(benchmark::State& state) { write_benchmark(state, "events.fcs"); }
void BM_write_fcs_from_csv(benchmark::State& state) { write_benchmark(state, "events.csv"); }

// The whole classifier on `input_name`, with --fcs-out when `fcs_out`.
void run_benchmark(benchmark::State& state, const char* input_name, bool fcs_out) {
    const std::string input = files().dir.file(input_name);
    std::vector<std::string> args = {"-i",
                                     input,
                                     "-o",
                                     files().dir.file("out.csv"),
                                     "-p",
                                     files().dir.file("pop.txt"),
                                     "--selectedParams",
                                     "[DAPI-A, EdU-A, pH3-A]",
                                     "-r",
                                     "7",
                                     "-t",
                                     std::to_string(state.range(0))};
    if (fcs_out) args.insert(args.end(), {"--fcs-out", files().dir.file("out.fcs")});
    NullBuffer discard;
    std::ostream quiet(&discard);
    for (auto _ : state) {
        if (run_classifier(args, nullptr, quiet, quiet) != 0) state.SkipWithError("run failed");
    }
}

void BM_run_fcs_input(benchmark::State& state) { run_benchmark(state, "events.fcs", false); }
void BM_run_fcs_input_fcs_out(benchmark::State& state) { run_benchmark(state, "events.fcs", true); }
void BM_run_csv_input(benchmark::State& state) { run_benchmark(state, "events.csv", false); }
void BM_run_csv_input_fcs_out(benchmark::State& state) { run_benchmark(state, "events.csv", true); }

BENCHMARK(BM_write_fcs_from_fcs)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_write_fcs_from_csv)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_run_fcs_input)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_run_fcs_input_fcs_out)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_run_csv_input)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_run_csv_input_fcs_out)
    ->Apply(testing_support::on_one_thread_and_all_cpus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
