// Peak memory of whole classifier runs on hostile and huge inputs, against
// the bound: the file's size plus 100 MB for a hostile shape, 4 GB for a
// hundred million events of a legitimate one. Each file is written by this
// process in small pieces (sparse where the shape says so); each run is a
// child process whose peak resident size (wait4) is the figure.
//
//   run_memory_perftest                                  # every shape, all CPUs
//   run_memory_perftest --benchmark_filter=lines_1e7     # one shape
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "benchmark_support.h"
#include "temp_dir.h"

namespace {

constexpr double mb = 1e6;

struct Shape {
    const char* name;
    std::string head;   // written first
    std::string piece;  // then repeated `repeat` times
    std::uint64_t repeat;
    std::uint64_t sparse_bytes;  // then a stretch of zeros never written
    std::string tail;
    const char* selection;
    double bound_mb;  // 0: the file's size plus 100 MB; below 0: none (a quick look)
};

std::string events(int n) {
    std::string s = "EventNumberDP,A,B\n";
    for (int i = 1; i <= n; ++i) {
        s += std::to_string(i) + "," + std::to_string(1 + i * 7 % 1000) + "," +
             std::to_string(1 + i * 13 % 1000) + "\n";
    }
    return s;
}

void write_shape(const Shape& shape, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(shape.head.data(), 1, shape.head.size(), f);
    std::string block;
    std::uint64_t in_block = 0;
    while (block.size() < (1u << 20) && in_block < shape.repeat) {
        block += shape.piece;
        ++in_block;
    }
    std::uint64_t left = shape.repeat;
    while (left >= in_block && in_block > 0) {
        std::fwrite(block.data(), 1, block.size(), f);
        left -= in_block;
    }
    for (; left > 0; --left) std::fwrite(shape.piece.data(), 1, shape.piece.size(), f);
    if (shape.sparse_bytes > 0) {
        std::fflush(f);
        const off_t end =
            static_cast<off_t>(std::ftell(f)) + static_cast<off_t>(shape.sparse_bytes);
        if (::ftruncate(::fileno(f), end) != 0) std::abort();
        std::fseek(f, 0, SEEK_END);
    }
    std::fwrite(shape.tail.data(), 1, shape.tail.size(), f);
    if (std::fclose(f) != 0) std::abort();
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"lines_1e8_of_1,1,1", "EventNumberDP,A,B\n", "1,1,1\n", 100'000'000, 0, "", "[A, B]",
         4000},
        {"lines_1e7_of_1,1,1", "EventNumberDP,A,B\n", "1,1,1\n", 10'000'000, 0, "", "[A, B]", -1},
        {"events_then_200MB_of_NUL", events(1000), std::string(1, '\0'), 200'000'000, 0, "",
         "[A, B]", 0},
        {"events_then_a_2.2GB_sparse_stretch", events(1000), "", 0, 2'200'000'000, "", "[A, B]", 0},
        {"events_then_a_100MB_quoted_field_of_line_breaks", events(1000) + "\"", "\n", 100'000'000,
         0, "\",1,1\n", "[A, B]", 0},
        {"a_chosen_column_name_of_200MB", "EventNumberDP,A", "x", 200'000'000, 0,
         ",B\n" + events(1000).substr(18), "[A, B]", 0},
        {"events_then_a_200MB_field_in_an_unused_column", "EventNumberDP,Note,A,B\n1,", "x",
         200'000'000, 0, ",5,6\n2,y,7,8\n3,z,9,1\n", "[A, B]", 0},
    };
    return all;
}

void BM_whole_run_memory(benchmark::State& state) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    testing_support::TempDir dir("run-memory");
    const std::string in = dir.file("events.csv");
    write_shape(shape, in);
    const double file_mb = static_cast<double>(std::filesystem::file_size(in)) / mb;
    testing_support::ChildRun run;
    for (auto _ : state) {
        run = testing_support::run_in_child([&] {
            std::ostringstream out, err;
            return run_classifier({"-i", in, "-o", dir.file("out.csv"), "-p", dir.file("pop.txt"),
                                   "--selectedParams", shape.selection, "-r", "1"},
                                  nullptr, out, err);
        });
    }
    state.SetLabel(shape.name);
    state.counters["file_MB"] = file_mb;
    state.counters["peak_rss_MB"] = run.peak_rss_bytes / mb;
    if (shape.bound_mb >= 0) {
        const double bound = shape.bound_mb > 0 ? shape.bound_mb : file_mb + 100.0;
        state.counters["bound_MB"] = bound;
        state.counters["within"] = run.peak_rss_bytes / mb <= bound ? 1 : 0;
    }
    state.counters["status"] = run.exit_status;
}
BENCHMARK(BM_whole_run_memory)
    ->DenseRange(0, 6)
    ->ArgName("shape")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
