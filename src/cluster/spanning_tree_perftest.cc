// The spanning tree and the hierarchy built from it, on the conditioned
// three parameters of generated samples of 100k and 1M events (as a run
// clusters them), on one thread and on every CPU. The tree and the core
// distances are made once per size, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark_support.h"
#include "cluster/cluster.h"
#include "cluster/core_distances.h"
#include "cluster/kd_tree.h"
#include "cluster/merge_tree.h"
#include "cluster/point_set.h"
#include "cluster/spanning_tree.h"
#include "conditioning/preprocess_data.h"
#include "data/csv/csv_reader.h"
#include "parallel/thread_limit.h"
#include "sample.h"
#include "temp_dir.h"

namespace {

struct ClusteringInput {
    KdTree tree;
    std::vector<double> core;
    std::vector<WeightedEdge> edges;
};

const ClusteringInput& clustering_input(std::size_t events) {
    static std::map<std::size_t, ClusteringInput> made;
    auto found = made.find(events);
    if (found != made.end()) return found->second;
    static const testing_support::TempDir folder("cellcycle-spanning-bench");
    const std::string path = folder.file("events-" + std::to_string(events) + ".csv");
    {
        std::ofstream csv(path);
        SampleOptions options;
        options.events = events;
        options.seed = 5;
        options.extra_columns = 17;
        write_sample(csv, options, nullptr);
    }
    EventData data = read_events_file(path, {"DAPI-A", "EdU-A", "pH3-A"}, 1 << 20);
    std::remove(path.c_str());
    std::ostringstream sink;
    ConditionedMatrix matrix = preprocess_data(data.table, sink);
    PointSet points = clusterable_points(matrix);
    ClusteringInput input;
    input.tree = build_kd_tree(points, 32);  // as the clusterer builds it
    input.core = core_distances(input.tree, min_cluster_size(matrix.rows, matrix.cols));
    input.edges = mutual_reachability_spanning_tree(input.tree, input.core);
    return made.emplace(events, std::move(input)).first->second;
}

void BM_spanning_tree(benchmark::State& state) {
    const ClusteringInput& input = clustering_input(static_cast<std::size_t>(state.range(0)));
    const auto threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        std::vector<WeightedEdge> edges = with_thread_limit(
            threads, [&] { return mutual_reachability_spanning_tree(input.tree, input.core); });
        benchmark::DoNotOptimize(edges.data());
    }
}

void BM_merge_tree(benchmark::State& state) {
    const ClusteringInput& input = clustering_input(static_cast<std::size_t>(state.range(0)));
    const auto threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        MergeTree merge = with_thread_limit(
            threads, [&] { return build_merge_tree(input.tree.size(), input.edges); });
        benchmark::DoNotOptimize(merge.children.data());
    }
}

void sizes_and_threads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"events", "threads"});
    for (std::int64_t events : {100'000, 1'000'000})
        for (std::int64_t threads : {std::int64_t{1}, testing_support::all_cpus()})
            b->Args({events, threads});
}

BENCHMARK(BM_spanning_tree)->Apply(sizes_and_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_merge_tree)->Apply(sizes_and_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
