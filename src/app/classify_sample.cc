#include "app/classify_sample.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error_text.h"
#include "cluster/cluster.h"
#include "cluster_label.h"
#include "console_lines.h"
#include "conditioning/preprocess_data.h"
#include "data/read_data.h"
#include "doublets/doublet_gate.h"
#include "fcs_out/fcs_out.h"
#include "output/results.h"
#include "phase/assign_phases.h"
#include "run_failure.h"

namespace {

// After clustering, every event in no cluster carries the single outlier mark.
void normalize_labels(std::vector<int>& labels) {
    for (int& label : labels) {
        if (label < outlier_label) label = outlier_label;
    }
}

// Reads the events: the selected parameters and, for the doublet gate, its
// pulse column after them, through the same search. A pattern of the gate's
// that matches no column is reported as the option's.
EventData read_events(const RunSettings& settings, std::ostream& out) {
    const SharedOptions& options = settings.shared;
    const Compensation compensation =
        options.no_compensation ? Compensation::none : Compensation::apply;
    if (!options.doublets) {
        return read_data(*settings.input_path, *options.selected_features, out, compensation);
    }
    std::vector<std::string> patterns = *options.selected_features;
    patterns.push_back(*options.doublets);
    try {
        return read_data(*settings.input_path, patterns, out, compensation);
    } catch (const RunFailure& failure) {
        const std::string own = "pattern '" + error_text(*options.doublets) + "'";
        const std::string what = failure.what();
        const bool selected_too =
            std::find(options.selected_features->begin(), options.selected_features->end(),
                      *options.doublets) != options.selected_features->end();
        if (what.rfind(own, 0) != 0 || selected_too) throw;
        throw RunFailure("option --" + std::string(doublets_option) + ": " + what);
    }
}

}  // namespace

EventData classify_sample(const RunSettings& settings, std::ostream& out) {
    const SharedOptions& options = settings.shared;
    EventData data = read_events(settings, out);
    if (options.doublets) gate_doublets(data, *options.doublets);
    FeatureTable& table = data.table;
    table.transforms = options.transforms;
    table.min_cluster_size = options.min_cluster_size;
    // The conditioned matrix lives only until clustering has returned; the
    // clustering takes its values over as its points. Equal events are
    // folded before it is made.
    cluster(condition_events(table, out), table, out);
    out << classifying_line;
    normalize_labels(table.labels);
    assign_phases(table, data.feature_names);

    add_derived_column(table, *options.derived_param);
    // Nothing reads the event numbers as read after this: they move, not copied.
    add_event_numbers(table, std::move(data.event_num_col));
    out << complete_line;
    return data;
}

void write_sample_files(const RunSettings& settings, const EventData& data) {
    write_output_csv(data.table, *settings.output_path);
    write_population_list(data.table, *settings.population_path);
    if (settings.fcs_out_path) write_fcs_out(settings, data);
}
