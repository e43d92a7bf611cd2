// Peak memory of reading hostile shapes of the events file: a header line of
// tiny fields (100 MB and 1 GB of them) and a data line of 100 MB with far
// more fields than the header. The bound to hold: the file's size plus
// 100 MB. Each read runs in a child process whose peak resident size is the
// figure; each file is written by another child, so that nothing of the
// writing counts.
//
//   read_data_memory_perftest                       # every shape, all CPUs
//   read_data_memory_perftest --benchmark_filter=row
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/read_data.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"

namespace {

constexpr std::uint64_t mb = 1'000'000;

struct Shape {
    const char* name;
    std::string head;        // the text before the repeated piece
    std::string piece;       // repeated until the file holds `bytes`
    std::string tail;        // the text after it
    std::uint64_t bytes;
};

// Writes a shape's file in a child process: a buffer of pieces written over
// and over, so that the writer holds little.
void write_shape(const Shape& shape, const std::string& path) {
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) _exit(1);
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
        _exit(std::fclose(f) == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::abort();
    }
}

// Reads `path` in a child process; its peak resident size in MB, and whether
// the read ended with a report (1) or with events (0).
double child_peak_mb(const std::string& path, std::size_t threads, int& failed) {
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        int code = 0;
        try {
            with_thread_limit(threads, [&] {
                return read_events_file(path, {"DAPI-A", "EdU-A", "pH3-A"}, ReadLayout{});
            });
        } catch (const RunFailure&) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) std::abort();
    failed = WEXITSTATUS(status) == 3 ? 1 : 0;
#if defined(__APPLE__)
    return static_cast<double>(usage.ru_maxrss) / 1e6;
#else
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
#endif
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"header_100MB_of_tiny_fields", "EventNumberDP,DAPI-A,EdU-A", ",a", "\n1,2,3\n", 100 * mb},
        {"header_1GB_of_tiny_fields", "EventNumberDP,DAPI-A,EdU-A", ",a", "\n1,2,3\n", 1000 * mb},
        {"row_100MB_of_tiny_fields", "EventNumberDP,DAPI-A,EdU-A,pH3-A\n1,2,3,4\n5", ",1", "\n",
         100 * mb},
    };
    return all;
}

void BM_read_hostile_shape(benchmark::State& state) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    const auto threads = static_cast<std::size_t>(state.range(1));
    std::string dir = (std::filesystem::temp_directory_path() / "read-memory-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    const std::string path = dir + "/events.csv";
    write_shape(shape, path);
    const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    double peak = 0.0;
    int failed = 0;
    for (auto _ : state) peak = child_peak_mb(path, threads, failed);
    std::filesystem::remove_all(dir);
    state.SetLabel(shape.name);
    state.counters["file_MB"] = file_mb;
    state.counters["peak_rss_MB"] = peak;
    state.counters["bound_MB"] = file_mb + 100.0;
    state.counters["within"] = peak <= file_mb + 100.0 ? 1 : 0;
    state.counters["report"] = failed;
}
BENCHMARK(BM_read_hostile_shape)
    ->ArgsProduct({{0, 1, 2}, {1, static_cast<std::int64_t>(usable_cpu_count())}})
    ->ArgNames({"shape", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
