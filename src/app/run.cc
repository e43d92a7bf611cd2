#include "app/run.h"

#include <exception>
#include <new>
#include <ostream>

#include "app/version.h"
#include "cli/read_cml.h"
#include "cluster_label.h"
#include "console_lines.h"
#include "cluster/cluster.h"
#include "data/preprocess_data.h"
#include "data/read_data.h"
#include "output/results.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "phase/assign_phases.h"
#include "report/qc_report.h"
#include "run_failure.h"

namespace {

// After clustering, every event in no cluster carries the single outlier mark.
void normalize_labels(std::vector<int>& labels) {
    for (int& label : labels) {
        if (label < outlier_label) label = outlier_label;
    }
}

int classify(const RunSettings& settings, std::ostream& out);

int run_steps(const std::vector<std::string>& args, const char* posixly_correct,
              std::ostream& out) {
    // Asked for the version, the program answers with that one line and
    // nothing of the console protocol.
    if (asks_for_version(args, posixly_correct)) {
        out << version_line(classifier_program) << '\n';
        return 0;
    }
    out << banner_line;
    std::optional<RunSettings> settings = read_cml(args, posixly_correct, out);
    if (!settings) return 0;
    const std::size_t threads = settings->threads ? *settings->threads : usable_cpu_count();
    return with_thread_limit(threads, [&] { return classify(*settings, out); });
}

// The steps after the command line, in the driver's fixed order.
int classify(const RunSettings& settings, std::ostream& out) {
    const std::optional<RunStart> started =
        settings.qc_report_path ? std::optional<RunStart>(run_start_now()) : std::nullopt;
    EventData data = read_data(*settings.input_path, *settings.selected_features, out,
                               settings.no_compensation ? Compensation::none : Compensation::apply);
    FeatureTable& table = data.table;
    {
        // The conditioned matrix lives only until clustering has returned.
        ConditionedMatrix matrix = preprocess_data(table, out);
        cluster(matrix, table, out);
    }
    out << classifying_line;
    normalize_labels(table.labels);
    assign_phases(table, data.feature_names);

    add_derived_column(table, *settings.derived_param);
    add_event_numbers(table, data.event_num_col);
    out << complete_line;
    print_phase_count(table, out);
    out.flush();
    write_output_csv(table, *settings.output_path);
    write_population_list(table, *settings.population_path);
    if (started) write_qc_report(settings, data, *started);
    out << files_saved_line;
    return 0;
}

}  // namespace

int run_classifier(const std::vector<std::string>& args, const char* posixly_correct,
                   std::ostream& out, std::ostream& err) {
    int status;
    try {
        status = run_steps(args, posixly_correct, out);
    } catch (const RunFailure& failure) {
        out.flush();
        err << "Error: " << failure.what() << '\n';
        err.flush();
        return 1;
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "Error: out of memory\n";
        err.flush();
        return 1;
    } catch (const std::exception& fault) {
        // A fault of the program itself: still one report and a failed run.
        out.flush();
        err << "Error: internal fault: " << fault.what() << '\n';
        err.flush();
        return 1;
    }
    out.flush();
    if (!out) {
        err << "Error: standard output could not be written\n";
        err.flush();
        return 1;
    }
    return status;
}
