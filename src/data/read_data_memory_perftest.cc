// Peak memory of reading hostile shapes of the events file: a header line of
// tiny fields (100 MB and 1 GB of them), a data line of 100 MB with far more
// fields than the header, a run of NUL bytes after the events, a quoted field
// of line breaks, and a 100 MB field in a column no pattern chose. The bound to hold: the file's
// size plus 100 MB. Each read runs in a child process whose peak resident size is the figure; each
// file is written by another child, so that nothing of the writing counts.
//
//   read_data_memory_perftest                       # every shape, all CPUs
//   read_data_memory_perftest --benchmark_filter=row
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmark_support.h"
#include "data/csv/csv_reader.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"
#include "temp_dir.h"

namespace {

constexpr std::uint64_t mb = 1'000'000;

struct Shape {
    const char* name;
    std::string head;   // the text before the repeated piece
    std::string piece;  // repeated until the file holds `bytes`
    std::string tail;   // the text after it
    std::uint64_t bytes;
};

// Writes a shape's file in a child process: a buffer of pieces written over
// and over, so that the writer holds little.
void write_shape(const Shape& shape, const std::string& path) {
    const testing_support::ChildRun run = testing_support::run_in_child([&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(shape.head.data(), 1, shape.head.size(), f);
        std::string block;
        while (block.size() < (1u << 20)) block += shape.piece;
        std::uint64_t written = shape.head.size();
        const std::uint64_t body = shape.bytes - shape.head.size() - shape.tail.size();
        while (written + block.size() <= body) {
            std::fwrite(block.data(), 1, block.size(), f);
            written += block.size();
        }
        while (written + shape.piece.size() <= body) {
            std::fwrite(shape.piece.data(), 1, shape.piece.size(), f);
            written += shape.piece.size();
        }
        std::fwrite(shape.tail.data(), 1, shape.tail.size(), f);
        return std::fclose(f) == 0 ? 0 : 1;
    });
    if (run.exit_status != 0) std::abort();
}

// Reads `path` in a child process; its peak resident size in MB, and whether
// the read ended with a report (1) or with events (0).
double child_peak_mb(const std::string& path, std::size_t threads, int& failed) {
    const testing_support::ChildRun run = testing_support::run_in_child([&] {
        try {
            with_thread_limit(threads, [&] {
                return read_events_file(path, {"DAPI-A", "EdU-A", "pH3-A"}, ReadLayout{});
            });
        } catch (const RunFailure&) {
            return 3;
        }
        return 0;
    });
    failed = run.exit_status == 3 ? 1 : 0;
    return run.peak_rss_bytes / 1e6;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"header_100MB_of_tiny_fields", "EventNumberDP,DAPI-A,EdU-A", ",a", "\n1,2,3\n", 100 * mb},
        {"header_1GB_of_tiny_fields", "EventNumberDP,DAPI-A,EdU-A", ",a", "\n1,2,3\n", 1000 * mb},
        {"row_100MB_of_tiny_fields", "EventNumberDP,DAPI-A,EdU-A,pH3-A\n1,2,3,4\n5", ",1", "\n",
         100 * mb},
        // What a crashed copy or a preallocated file leaves after the events.
        {"events_then_200MB_of_NUL", "EventNumberDP,DAPI-A,EdU-A,pH3-A\n1,2,3,4\n2,3,4,5\n",
         std::string(1, '\0'), "", 200 * mb},
        {"quoted_field_of_100MB_of_line_breaks", "EventNumberDP,DAPI-A,EdU-A,pH3-A\n1,2,3,4\n\"",
         "\n", "\",3,4,5\n", 100 * mb},
        {"a_100MB_field_in_an_unused_column", "EventNumberDP,Note,DAPI-A,EdU-A,pH3-A\n1,", "x",
         ",2,3,4\n", 100 * mb},
    };
    return all;
}

void BM_read_hostile_shape(benchmark::State& state) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    const auto threads = static_cast<std::size_t>(state.range(1));
    testing_support::TempDir dir("read-memory");
    const std::string path = dir.file("events.csv");
    write_shape(shape, path);
    const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    double peak = 0.0;
    int failed = 0;
    for (auto _ : state) peak = child_peak_mb(path, threads, failed);
    state.SetLabel(shape.name);
    state.counters["file_MB"] = file_mb;
    state.counters["peak_rss_MB"] = peak;
    state.counters["bound_MB"] = file_mb + 100.0;
    state.counters["within"] = peak <= file_mb + 100.0 ? 1 : 0;
    state.counters["report"] = failed;
}
BENCHMARK(BM_read_hostile_shape)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, testing_support::all_cpus()}})
    ->ArgNames({"shape", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
