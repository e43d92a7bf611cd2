// stage_times: times each step of one classification run separately, on the
// same functions and in the same order as the driver and the clusterer call
// them, so that a whole-run figure can be split into its parts.
//
//   stage_times [--repeat R] INPUT OUT_DIR PATTERN [PATTERN...]
//
// Writes out.csv and populations.txt into OUT_DIR. Prints one line per step,
// "step seconds", the best of R runs (default 1), then the total of those.
// The steps' own progress lines go to a string stream and are dropped.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cluster/cluster.h"
#include "cluster/condensed_tree.h"
#include "cluster/core_distances.h"
#include "cluster/kd_tree.h"
#include "cluster/label_points.h"
#include "cluster/merge_tree.h"
#include "cluster/point_set.h"
#include "cluster/select_clusters.h"
#include "cluster/spanning_tree.h"
#include "data/preprocess_data.h"
#include "data/read_data.h"
#include "output/results.h"
#include "phase/assign_phases.h"
#include "run_failure.h"

namespace {

constexpr std::size_t leaf_size = 32;  // as the clusterer builds its tree

enum Step { reading, conditioning, neighbours, spanning, hierarchy, phases, writing, step_count };

constexpr std::array<const char*, step_count> step_names = {
    "reading", "conditioning", "neighbours", "spanning_tree", "hierarchy_labels", "phases",
    "writing"};

using Clock = std::chrono::steady_clock;

struct RunShape {
    std::size_t events = 0;
    std::size_t params = 0;
    std::size_t min_cluster_size = 0;
    std::size_t clusterable = 0;
    std::size_t clusters = 0;
};

struct Stopwatch {
    Clock::time_point last = Clock::now();
    double lap() {
        const Clock::time_point now = Clock::now();
        const double s = std::chrono::duration<double>(now - last).count();
        last = now;
        return s;
    }
};

std::array<double, step_count> one_run(const std::string& input, const std::string& out_dir,
                                       const std::vector<std::string>& patterns,
                                       RunShape& shape) {
    std::array<double, step_count> t{};
    std::ostringstream sink;
    Stopwatch watch;

    EventData data = read_data(input, patterns, sink);
    FeatureTable& table = data.table;
    t[reading] = watch.lap();
    {
        ConditionedMatrix matrix = preprocess_data(table, sink);
        t[conditioning] = watch.lap();

        const std::size_t m = min_cluster_size(matrix.rows, matrix.cols);
        PointSet points = clusterable_points(matrix);
        if (m < 2 || m > points.size()) {
            throw RunFailure("clustering: minimum cluster size " + std::to_string(m) +
                             " does not fit " + std::to_string(points.size()) + " events");
        }
        KdTree tree = build_kd_tree(points, leaf_size);
        std::vector<double> core = core_distances(tree, m);
        t[neighbours] = watch.lap();

        std::vector<WeightedEdge> edges = mutual_reachability_spanning_tree(tree, core);
        t[spanning] = watch.lap();

        MergeTree merge = build_merge_tree(points.size(), std::move(edges));
        core = {};
        std::vector<std::uint32_t> low = lowest_rows(merge, tree, points);
        CondensedTree condensed = condense(merge, m);
        std::vector<std::uint32_t> cluster_low(condensed.group.size());
        for (std::size_t c = 0; c < condensed.group.size(); ++c) {
            cluster_low[c] = low[condensed.group[c]];
        }
        std::vector<std::uint32_t> selected = select_clusters(condensed, cluster_low);
        std::sort(selected.begin(), selected.end(), [&](std::uint32_t a, std::uint32_t b) {
            return cluster_low[a] < cluster_low[b];
        });
        table.labels = label_points(matrix.rows, selected, condensed, merge, tree, points);
        t[hierarchy] = watch.lap();

        shape = {matrix.rows, matrix.cols, m, points.size(), selected.size()};
    }
    // The matrix and the tree are released with the scope, as when the clusterer returns.
    watch.lap();

    for (int& label : table.labels) {
        if (label < -1) label = -1;
    }
    assign_phases(table, data.feature_names);
    t[phases] = watch.lap();

    add_derived_column(table, "Vantile Population_1");
    add_event_numbers(table, data.event_num_col);
    write_output_csv(table, out_dir + "/out.csv");
    write_population_list(table, out_dir + "/populations.txt");
    t[writing] = watch.lap();
    return t;
}

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr,
                 "stage_times: %s\n"
                 "usage: stage_times [--repeat R] INPUT OUT_DIR PATTERN [PATTERN...]\n",
                 problem);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--repeat") {
        repeat = std::atoi(argv[i + 1]);
        if (repeat < 1) usage("--repeat needs a positive count");
        i += 2;
    }
    if (argc - i < 3) usage("too few arguments");
    const std::string input = argv[i];
    const std::string out_dir = argv[i + 1];
    const std::vector<std::string> patterns(argv + i + 2, argv + argc);

    std::array<double, step_count> best;
    best.fill(1e300);
    RunShape shape;
    try {
        for (int r = 0; r < repeat; ++r) {
            const std::array<double, step_count> t = one_run(input, out_dir, patterns, shape);
            for (std::size_t s = 0; s < step_count; ++s) best[s] = std::min(best[s], t[s]);
        }
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "stage_times: %s\n", failure.what());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "stage_times: %s\n", failure.what());
        return 1;
    }

    std::printf("# events=%zu params=%zu min_cluster_size=%zu clusterable=%zu clusters=%zu\n",
                shape.events, shape.params, shape.min_cluster_size, shape.clusterable,
                shape.clusters);
    double total = 0.0;
    for (std::size_t s = 0; s < step_count; ++s) {
        std::printf("%s %.6f\n", step_names[s], best[s]);
        total += best[s];
    }
    std::printf("total %.6f\n", total);
    return 0;
}
