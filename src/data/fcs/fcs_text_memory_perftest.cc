// Peak memory and time of reading FCS files whose TEXT segment is hostile:
// millions of tiny keyword-value pairs (2M and 8M keywords of unique names,
// and 6M parameter keywords of parameters the file does not have), one event
// of one parameter after them. The bound to hold: the file's size plus
// 100 MB. Each file is written by a child process, and each read runs in
// another, whose peak resident size is the figure.
//
//   fcs_text_memory_perftest
//   fcs_text_memory_perftest --benchmark_filter=shape:0
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmark_support.h"
#include "data/fcs/fcs_reader.h"
#include "run_failure.h"
#include "temp_dir.h"

namespace {

struct Shape {
    const char* name;
    const char* keyword;  // the repeated keyword's name, before its number
    std::size_t keywords;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"2M_tiny_keywords", "K", 2'000'000},
        {"8M_tiny_keywords", "K", 8'000'000},
        {"6M_keywords_of_absent_parameters", "$P", 6'000'000},
    };
    return all;
}

// "FCS3.1", the HEADER's offsets, a TEXT of the required keywords for one
// 8-bit parameter A and one event, then the shape's keywords ("/K17/1", or
// "/$P17S/1"), then the event's byte.
void write_shape(const Shape& shape, const std::string& path) {
    const testing_support::ChildRun run = testing_support::run_in_child([&] {
        std::string text =
            "/$BYTEORD/1,2,3,4/$DATATYPE/I/$MODE/L/$PAR/1/$TOT/1/$P1N/A/$P1B/8/$P1R/256/";
        std::string body;
        const bool parameter = shape.keyword[1] == 'P';
        for (std::size_t k = 2; k < shape.keywords + 2; ++k) {
            body += shape.keyword + std::to_string(k) + (parameter ? "S/1/" : "/1/");
        }
        const std::size_t text_begin = 58;
        // The offsets' lengths settle once the TEXT's own size is known.
        std::string offsets;
        std::size_t text_end = 0;
        for (int round = 0; round < 4; ++round) {
            const std::size_t data_at = text_begin + text.size() + body.size() + offsets.size();
            offsets = "$BEGINDATA/" + std::to_string(data_at) + "/$ENDDATA/" +
                      std::to_string(data_at) + "/";
            text_end = data_at - 1;
        }
        char header[64];
        std::snprintf(header, sizeof header, "FCS3.1    %8zu%8zu%8zu%8zu%8d%8d", text_begin,
                      text_end, text_end + 1, text_end + 1, 0, 0);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(header, 1, 58, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fwrite(offsets.data(), 1, offsets.size(), f);
        std::fwrite(body.data(), 1, body.size(), f);
        std::fputc(7, f);
        return std::fclose(f) == 0 ? 0 : 1;
    });
    if (run.exit_status != 0) std::abort();
}

void BM_read_hostile_text(benchmark::State& state) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    testing_support::TempDir dir("fcs-text-memory");
    const std::string path = dir.file("events.fcs");
    write_shape(shape, path);
    const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    double peak = 0.0;
    int status = 0;
    for (auto _ : state) {
        const testing_support::ChildRun run = testing_support::run_in_child([&] {
            try {
                const EventData data = read_fcs_file(path, {"A"}, Compensation::apply);
                return data.table.num_events == 1 ? 0 : 4;
            } catch (const RunFailure& failure) {
                std::fprintf(stderr, "%s\n", failure.what());
                return 3;
            }
        });
        peak = run.peak_rss_bytes / 1e6;
        status = run.exit_status;
    }
    state.SetLabel(shape.name);
    state.counters["file_MB"] = file_mb;
    state.counters["peak_rss_MB"] = peak;
    state.counters["bound_MB"] = file_mb + 100.0;
    state.counters["within"] = peak <= file_mb + 100.0 ? 1 : 0;
    state.counters["read"] = status == 0 ? 1 : 0;
}
BENCHMARK(BM_read_hostile_text)
    ->DenseRange(0, 2)
    ->ArgName("shape")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
