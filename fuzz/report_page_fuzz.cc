// Fuzz target: the report's review (statistics, the DNA model, the checks), figures and
// page on a classified table made of arbitrary bytes: any values (zeros, negatives,
// infinities, missing, the ends of the doubles), any labels and phases, figures of any
// size. A RunFailure is a fault here: nothing in the report may refuse a table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "feature_table.h"
#include "report/density_figure.h"
#include "report/dna_histogram.h"
#include "report/model_figure.h"
#include "report/report_html.h"
#include "report/sample_review.h"

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "report fuzz fault: %s\n", what);
    std::abort();
}

double value_of(std::uint8_t byte, std::size_t param) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    static const double specials[16] = {0.0,
                                        -0.0,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        inf,
                                        -inf,
                                        1e-300,
                                        -1.0,
                                        1e300,
                                        -1e300,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::denorm_min(),
                                        1.0,
                                        2.0,
                                        1e16,
                                        1e16 + 2,
                                        -5.0};
    if (byte < 16) return specials[byte];
    return static_cast<double>(byte - 16) * 1000.0 * static_cast<double>(param + 1);
}

FeatureTable table_of(const std::uint8_t* data, std::size_t size, std::size_t d) {
    FeatureTable table;
    table.params.resize(d);
    for (std::size_t j = 0; j < d; ++j) {
        table.params[j].name = "P" + std::to_string(j);
        table.params[j].type = ColumnType::floating;
    }
    const std::size_t stride = d + 2;
    for (std::size_t at = 0; at + stride <= size; at += stride) {
        for (std::size_t j = 0; j < d; ++j)
            table.params[j].doubles.push_back(value_of(data[at + j], j));
        const int label = data[at + d] % 5 - 1;
        const std::uint8_t phase = data[at + d + 1] % 12;
        table.labels.push_back(label);
        if (phase < 10) {
            table.phase.push_back(static_cast<Phase>(phase));
        } else if (phase == 10) {
            table.phase.push_back(std::nullopt);
        } else {
            table.phase.push_back(label < 0 ? std::optional<Phase>(Phase::outliers)
                                            : std::optional<Phase>(static_cast<Phase>(label)));
        }
    }
    table.num_events = table.labels.size();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const std::size_t d = 2 + data[0] % 3;
    static const FigureSize sizes[4] = {{480, 360}, {240, 180}, {40, 30}, {1, 1}};
    const FigureSize figure = sizes[(data[0] >> 2) % 4];
    FeatureTable table = table_of(data + 1, size - 1, d);
    if (table.num_events == 0) return 0;
    try {
        const SampleReview review = review_sample(table);
        const SampleStatistics& stats = review.stats;
        std::size_t total = 0;
        for (const PopulationStatistics& p : stats.populations) total += p.events;
        if (total != stats.events) fault("the populations do not add up to the events");
        for (const ReportWarning& w : review.warnings) {
            if (w.code.empty() || w.text.empty() || w.check.empty()) fault("an empty warning");
        }
        for (const CheckOutcome& check : review.checks) {
            if (check.result != CheckResult::warned && check.detail.empty()) {
                fault("a check without its value or why it was not made");
            }
        }
        RunFacts facts;
        facts.input_path = "in.csv";
        facts.patterns = {"a", "b"};
        const std::string page = report_html(facts, table, review);
        if (page.rfind("<!DOCTYPE html>", 0) != 0 || page.size() < 8 ||
            page.substr(page.size() - 8) != "</html>\n") {
            fault("the page is not whole");
        }
        if (page.size() > 2000000) fault("the page is larger than 2 MB");
        const FigureDrawing small =
            density_figure(table, dna_s_marker_axes(table.transforms), figure);
        if (small.events.drawn + small.events.undrawable + small.events.outside !=
            table.num_events) {
            fault("the figure lost events");
        }
        FigureDrawing histogram = dna_histogram(table, std::nullopt, figure);
        if (histogram.svg.rfind("<svg ", 0) != 0) fault("the histogram is no SVG");
        draw_dna_model(histogram, review.model, peak_marks(review.model, stats),
                       review.profile.dna_midpoint);
        if (histogram.svg.size() < 6 ||
            histogram.svg.substr(histogram.svg.size() - 6) != "</svg>") {
            fault("the model's curve left the histogram unclosed");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fault("the report threw");
    }
    return 0;
}
