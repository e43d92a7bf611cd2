// The report step on realistic samples of 10k, 100k and 1M events: the sample
// generator's events, classified by the phase each was drawn from (S-marker values
// of 0 or below as outliers), through the statistics, the page and its file.
// Reports the page's size; the figures are rasters and bins, so it must stay flat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"
#include "output/result_file.h"
#include "report/density_sketch.h"
#include "report/report_html.h"
#include "report/sample_review.h"
#include "sample.h"
#include "temp_dir.h"

namespace {

std::string scratch_folder() {
    static const testing_support::TempDir folder("cellcycle-report-bench");
    return folder.path.string();
}

// The classified table of a generated sample of `events` events, made once per size.
const EventData& classified_sample(std::size_t events) {
    static std::map<std::size_t, EventData> made;
    auto found = made.find(events);
    if (found != made.end()) return found->second;
    std::string path = scratch_folder();
    path += "/events-";
    path += std::to_string(events);
    path += ".csv";
    std::vector<std::string> truth;
    {
        std::ofstream csv(path);
        SampleOptions options;
        options.events = events;
        options.seed = 1;
        options.extra_columns = 17;
        write_sample(csv, options, &truth);
    }
    EventData data = read_events_file(path, {"DAPI-A", "EdU-A", "pH3-A"}, 1 << 20);
    std::remove(path.c_str());
    const std::map<std::string, std::pair<int, Phase>> phase_of = {
        {"G1", {0, Phase::g1}}, {"S", {1, Phase::s}}, {"G2", {2, Phase::g2}}, {"M", {3, Phase::m}}};
    FeatureTable& table = data.table;
    const Column& s_marker = table.params[position_of(Role::s_marker)];
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const double s = s_marker.type == ColumnType::integer
                             ? static_cast<double>(s_marker.integers[i])
                             : s_marker.doubles[i];
        const auto [label, phase] = phase_of.at(truth[i]);
        const bool outlier = !(s > 0.0);
        table.labels.push_back(outlier ? -1 : label);
        table.phase.push_back(outlier ? Phase::outliers : phase);
    }
    return made.emplace(events, std::move(data)).first->second;
}

void BM_QcReport(benchmark::State& state) {
    const EventData& data = classified_sample(static_cast<std::size_t>(state.range(0)));
    RunFacts facts;
    facts.input_path = "events.csv";
    facts.run_id =
        std::string(1, '1');  // not from a one-character literal: g++ 12 warns wrongly of overlap
    facts.started = "2025-01-31 14:02:07 +0100";
    facts.version = "bench";
    facts.patterns = {"DAPI-A", "EdU-A", "pH3-A"};
    std::string path = scratch_folder();
    path += "/report.html";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string page = report_html(facts, data.table, review_sample(data.table));
        write_result_file(path, page, "QC report");
        bytes = page.size();
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::remove(path.c_str());
}
BENCHMARK(BM_QcReport)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A batch's thumbnail: the figure drawn at once from the events, against the
// sketch that a sample keeps instead and the figure drawn from it over
// (here: its own) axes later. Reports what the sketch holds.
void BM_ThumbnailFromEvents(benchmark::State& state) {
    const EventData& data = classified_sample(static_cast<std::size_t>(state.range(0)));
    const FigureAxes axes = dna_s_marker_axes(data.table.transforms);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = density_figure(data.table, axes, {300, 225}).svg.size();
    state.counters["figure_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ThumbnailFromEvents)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_ThumbnailSketch(benchmark::State& state) {
    const EventData& data = classified_sample(static_cast<std::size_t>(state.range(0)));
    const FigureAxes axes = dna_s_marker_axes(data.table.transforms);
    std::size_t cells = 0;
    for (auto _ : state) cells = density_sketch(data.table, axes).cells.size();
    state.counters["sketch_bytes"] = static_cast<double>(cells * sizeof(SparseCount));
}
BENCHMARK(BM_ThumbnailSketch)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ThumbnailFromSketch(benchmark::State& state) {
    const EventData& data = classified_sample(static_cast<std::size_t>(state.range(0)));
    const DensitySketch sketch =
        density_sketch(data.table, dna_s_marker_axes(data.table.transforms));
    for (auto _ : state) {
        benchmark::DoNotOptimize(sketch_figure(sketch, sketch.x, sketch.y, {300, 225}).svg.size());
    }
}
BENCHMARK(BM_ThumbnailFromSketch)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
