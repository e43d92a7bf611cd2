// stage_times: times each step of one classification run separately. The
// driver's own functions read, condition, name the phases and write; the
// clustering is the classifier's own, and tells each of its steps as it
// finishes, so that a whole-run figure splits into the parts that really run.
//
//   stage_times [--repeat R] [--threads T] [--report] INPUT OUT_DIR PATTERN [PATTERN...]
//
// Writes out.csv and populations.txt into OUT_DIR, and with --report the
// report page report.html after them, timed as the review of the sample (its
// statistics, the DNA model and the checks) and the page with its file. Prints a "#" line with the
// run's shape, then one line per step, "step seconds", the best of R runs
// (default 1) on T threads (default: every usable CPU, as the driver), then
// the total of those. The steps' own progress lines go to a string stream and
// are dropped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cluster/cluster.h"
#include "cluster_label.h"
#include "conditioning/preprocess_data.h"
#include "data/read_data.h"
#include "output/results.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "output/result_file.h"
#include "phase/assign_phases.h"
#include "report/report_html.h"
#include "report/sample_review.h"
#include "run_failure.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RunShape {
    std::size_t events = 0;
    std::size_t params = 0;
    std::size_t min_cluster_size = 0;
    std::size_t clusterable = 0;
    std::size_t clusters = 0;
};

// The seconds of each step in the order the steps ran.
struct StepTimes {
    std::vector<std::pair<std::string, double>> steps;
    Clock::time_point last = Clock::now();

    void lap(std::string_view name) {
        const Clock::time_point now = Clock::now();
        steps.emplace_back(std::string(name), std::chrono::duration<double>(now - last).count());
        last = now;
    }
};

StepTimes one_run(const std::string& input, const std::string& out_dir,
                  const std::vector<std::string>& patterns, bool report, RunShape& shape) {
    std::ostringstream sink;
    StepTimes t;

    EventData data = read_data(input, patterns, sink);
    FeatureTable& table = data.table;
    t.lap("reading");
    {
        ConditionedEvents events = condition_events(table, sink);
        t.lap("conditioning");
        shape.events = events.events;
        shape.params = events.matrix.cols;
        shape.min_cluster_size = min_cluster_size(events.events, events.matrix.cols);
        cluster(std::move(events), table, sink, [&](std::string_view step) { t.lap(step); });
    }
    // The matrix and the clustering's tables are released as the driver releases them.
    t.lap("releasing");

    shape.clusterable = 0;
    shape.clusters = 0;
    for (int& label : table.labels) {
        if (label != missing_row_label) ++shape.clusterable;
        if (label >= 0)
            shape.clusters = std::max(shape.clusters, static_cast<std::size_t>(label) + 1);
        if (label < outlier_label) label = outlier_label;
    }
    assign_phases(table, data.feature_names);
    t.lap("phases");

    add_derived_column(table, "Vantile Population_1");
    add_event_numbers(table, std::move(data.event_num_col));
    write_output_csv(table, out_dir + "/out.csv");
    write_population_list(table, out_dir + "/populations.txt");
    t.lap("writing");
    if (report) {
        const SampleReview review = review_sample(table);
        t.lap("report review");
        RunFacts facts;
        facts.input_path = input;
        facts.run_id = std::string(
            1, '1');  // not from a one-character literal: g++ 12 warns wrongly of overlap
        facts.patterns = patterns;
        write_result_file(out_dir + "/report.html", report_html(facts, table, review), "QC report");
        t.lap("report page");
    }
    return t;
}

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr,
                 "stage_times: %s\n"
                 "usage: stage_times [--repeat R] [--threads T] [--report] INPUT OUT_DIR PATTERN "
                 "[PATTERN...]\n",
                 problem);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    std::size_t threads = usable_cpu_count();
    bool report = false;
    int i = 1;
    while (i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-') {
        const std::string option = argv[i];
        if (option == "--report") {
            report = true;
            ++i;
            continue;
        }
        const int value = std::atoi(argv[i + 1]);
        if (value < 1) usage("--repeat and --threads need a positive count");
        if (option == "--repeat") repeat = value;
        else if (option == "--threads") threads = static_cast<std::size_t>(value);
        else usage("unknown option");
        i += 2;
    }
    if (argc - i < 3) usage("too few arguments");
    const std::string input = argv[i];
    const std::string out_dir = argv[i + 1];
    const std::vector<std::string> patterns(argv + i + 2, argv + argc);

    std::vector<std::pair<std::string, double>> best;
    RunShape shape;
    try {
        for (int r = 0; r < repeat; ++r) {
            const StepTimes t = with_thread_limit(
                threads, [&] { return one_run(input, out_dir, patterns, report, shape); });
            if (best.empty()) best = t.steps;
            if (best.size() != t.steps.size()) throw RunFailure("the runs took different steps");
            for (std::size_t s = 0; s < best.size(); ++s) {
                best[s].second = std::min(best[s].second, t.steps[s].second);
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "stage_times: %s\n", failure.what());
        return 1;
    }

    std::printf(
        "# events=%zu params=%zu min_cluster_size=%zu clusterable=%zu clusters=%zu threads=%zu\n",
        shape.events, shape.params, shape.min_cluster_size, shape.clusterable, shape.clusters,
        threads);
    double total = 0.0;
    for (const auto& [name, seconds] : best) {
        std::printf("%s %.6f\n", name.c_str(), seconds);
        total += seconds;
    }
    std::printf("total %.6f\n", total);
    return 0;
}
