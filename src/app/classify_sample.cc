#include "app/classify_sample.h"

#include <ostream>
#include <utility>
#include <vector>

#include "cluster/cluster.h"
#include "cluster_label.h"
#include "console_lines.h"
#include "conditioning/preprocess_data.h"
#include "data/read_data.h"
#include "fcs_out/fcs_out.h"
#include "output/results.h"
#include "phase/assign_phases.h"

namespace {

// After clustering, every event in no cluster carries the single outlier mark.
void normalize_labels(std::vector<int>& labels) {
    for (int& label : labels) {
        if (label < outlier_label) label = outlier_label;
    }
}

}  // namespace

EventData classify_sample(const RunSettings& settings, std::ostream& out) {
    const SharedOptions& options = settings.shared;
    EventData data = read_data(*settings.input_path, *options.selected_features, out,
                               options.no_compensation ? Compensation::none : Compensation::apply);
    FeatureTable& table = data.table;
    table.transforms = options.transforms;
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
