// Reading an FCS file of a million events by 29 parameters (32-bit floats, as
// most instruments write them): throughput and peak resident memory of
// read_data on it, without and with a spillover matrix over eight parameters.
// The events are those of the CSV benchmark's sample, so that the figures
// compare per event with read_data_perftest. And files of 1,000, 1,500 and
// 2,048 parameters (the most a matrix may list) whose spillover matrix lists
// them all, 1,000 events each: the time that the matrix takes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark_support.h"
#include "data/csv/csv_reader.h"
#include "data/read_data.h"
#include "fcs_writer.h"
#include "sample.h"
#include "temp_dir.h"

namespace {

using testing_support::peak_rss_mib;

// Writes the sample as CSV, reads it back with the CSV reader and writes its
// columns but EventNumberDP as FCS files; all in a child process, so that none of this
// counts in the benchmark's peak resident size.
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
        if (name == "EventNumberDP") continue;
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
    testing_support::FcsDataSet set = testing_support::fcs_list_mode('F', true, channels, events);
    testing_support::write_fcs_file(dir + "/events.fcs", {set});
    // Eight fluorescence parameters, the three selected among them, with a
    // few per cent of spillover between neighbours.
    const std::vector<std::string> listed = {
        "DAPI-A",    "DAPI-H", "EdU-A", "EdU-H", "pH3-A", "pH3-H", names[names.size() - 2],
        names.back()};
    std::string matrix = std::to_string(listed.size());
    for (const std::string& name : listed) matrix += "," + name;
    for (std::size_t r = 0; r < listed.size(); ++r) {
        for (std::size_t c = 0; c < listed.size(); ++c) {
            matrix += r == c ? ",1" : (r + 1 == c || c + 1 == r) ? ",0.03" : ",0.001";
        }
    }
    set.keywords.emplace_back("$SPILLOVER", matrix);
    testing_support::write_fcs_file(dir + "/compensated.fcs", {set});
    std::filesystem::remove(csv_path);
}

struct SampleFiles {
    testing_support::TempDir dir{"fcs-reader-perf"};
    SampleFiles() {
        testing_support::run_in_child_or_abort([&] { write_files(dir.path.string()); });
    }
};

const SampleFiles& files() {
    static SampleFiles f;
    return f;
}

void read_file_benchmark(benchmark::State& state, const char* name) {
    const std::string path = files().dir.file(name);
    const double rss_before = peak_rss_mib();
    const std::vector<std::string> patterns = {sample_dna_channel, sample_s_marker_channel,
                                               sample_mitosis_channel};
    std::ostringstream out;
    std::size_t events = 0;
    for (auto _ : state) {
        EventData data = read_data(path, patterns, out);
        events = data.table.num_events;
        benchmark::DoNotOptimize(data.table.params.data());
        out.str({});
    }
    const auto bytes = std::filesystem::file_size(path);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events));
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["peak_rss_before_MiB"] = rss_before;
}

// A file of `params` float parameters P1, P2, ... and 1,000 events, with a
// $SPILLOVER over all of them (1 on the diagonal, up to 1% elsewhere).
void write_wide_file(const std::string& path, std::size_t params) {
    std::vector<testing_support::FcsChannel> channels(params);
    for (std::size_t p = 0; p < params; ++p) {
        channels[p].name = std::to_string(p + 1);
        channels[p].name.insert(0, 1, 'P');
    }
    std::vector<std::vector<double>> events(1000, std::vector<double>(params));
    for (std::size_t i = 0; i < events.size(); ++i) {
        for (std::size_t p = 0; p < params; ++p)
            events[i][p] = static_cast<double>(static_cast<int>((i * 31 + p * 17) % 1000));
    }
    testing_support::FcsDataSet set = testing_support::fcs_list_mode('F', true, channels, events);
    std::string matrix = std::to_string(params);
    for (const auto& c : channels) {
        matrix.push_back(',');
        matrix.append(c.name);
    }
    const char* const shares[] = {"0",     "0.001", "0.002", "0.003", "0.004", "0.005",
                                  "0.006", "0.007", "0.008", "0.009", "0.01"};
    for (std::size_t r = 0; r < params; ++r) {
        for (std::size_t c = 0; c < params; ++c) {
            matrix.push_back(',');
            matrix.append(r == c ? "1" : shares[(r * 7 + c * 13) % 11]);
        }
    }
    set.keywords.emplace_back("$SPILLOVER", matrix);
    testing_support::write_fcs_file(path, {set});
}

void BM_read_fcs_wide_spillover(benchmark::State& state) {
    const auto params = static_cast<std::size_t>(state.range(0));
    const std::string path = files().dir.file("wide-" + std::to_string(params) + ".fcs");
    if (!std::filesystem::exists(path)) {
        testing_support::run_in_child_or_abort([&] { write_wide_file(path, params); });
    }
    std::ostringstream out;
    for (auto _ : state) {
        EventData data = read_data(path, {"^P1$", "^P2$", "^P3$"}, out);
        benchmark::DoNotOptimize(data.table.params.data());
        out.str({});
    }
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
void BM_read_fcs(benchmark::State& state) { read_file_benchmark(state, "events.fcs"); }
void BM_read_fcs_compensated(benchmark::State& state) {
    read_file_benchmark(state, "compensated.fcs");
}
BENCHMARK(BM_read_fcs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_fcs_compensated)->Unit(benchmark::kMillisecond)->UseRealTime();
// After the others, whose peak resident size it would otherwise raise.
BENCHMARK(BM_read_fcs_wide_spillover)
    ->Arg(1000)
    ->Arg(1500)
    ->Arg(2048)
    ->ArgName("params")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
