#include "batch/sample_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "app/classify_sample.h"
#include "report/density_sketch.h"
#include "report/qc_report.h"
#include "report/sample_review.h"
#include "run_failure.h"

namespace {

// Swallows the classifier's console lines: a batch prints none of them.
class DiscardBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string in_folder(const std::string& folder, const std::string& file_name) {
    return (std::filesystem::path(folder) / file_name).string();
}

void remove_in_folder(const BatchSettings& settings, const std::string& file_name) {
    std::error_code ec;
    std::filesystem::remove(in_folder(settings.results_folder, file_name),
                            ec);  // gone already is as good
}

// Every file a batch may write for the sample, the report page also when this
// batch writes none: no file of an earlier batch stands beside a failed sample.
void remove_sample_files(const SampleInput& sample, const BatchSettings& settings) {
    for (const std::string& file_name :
         {results_file_name(sample.name), populations_file_name(sample.name),
          report_file_name(sample.name)}) {
        remove_in_folder(settings, file_name);
    }
    // Without --fcs-out the batch leaves NAME.fcs alone: it may be no file of its own.
    if (settings.fcs_out) remove_in_folder(settings, fcs_file_name(sample.name));
}

}  // namespace

RunSettings sample_settings(const SampleInput& sample, const BatchSettings& settings) {
    RunSettings run;
    run.input_path = sample.path;
    run.output_path = in_folder(settings.results_folder, results_file_name(sample.name));
    run.population_path = in_folder(settings.results_folder, populations_file_name(sample.name));
    run.shared = settings.shared;
    if (settings.reports) {
        run.qc_report_path = in_folder(settings.results_folder, report_file_name(sample.name));
    }
    if (settings.fcs_out) {
        run.fcs_out_path = in_folder(settings.results_folder, fcs_file_name(sample.name));
    }
    return run;
}

SampleOutcome run_sample(const SampleInput& sample, const BatchSettings& settings) {
    const RunStart start = run_start_now();
    SampleOutcome outcome;
    try {
        // The page of an earlier batch must not stand beside this one's results.
        if (!settings.reports) remove_in_folder(settings, report_file_name(sample.name));
        const RunSettings run = sample_settings(sample, settings);
        DiscardBuffer discard;
        std::ostream quiet(&discard);
        const EventData data = classify_sample(run, quiet);
        write_sample_files(run, data);
        SampleReview review = review_sample(data.table);
        if (run.qc_report_path) write_qc_report(run, data, start, review);

        for (const ReportWarning& warning : review.warnings) {
            (warning.note ? outcome.notes : outcome.warnings).emplace_back(warning.code);
            if (warning.note) continue;
            for (PhaseFamily family : warning.phases) {
                if (std::find(outcome.doubtful.begin(), outcome.doubtful.end(), family) ==
                    outcome.doubtful.end()) {
                    outcome.doubtful.push_back(family);
                }
            }
        }
        std::sort(outcome.doubtful.begin(), outcome.doubtful.end());
        outcome.model = model_fractions(review);
        outcome.stats = std::move(review.stats);
        outcome.sketch = density_sketch(data.table, dna_s_marker_axes(data.table.transforms));
        outcome.ok = true;
    } catch (const RunFailure& failure) {
        outcome.failure = failure.what();
    } catch (const std::bad_alloc&) {
        outcome.failure = "out of memory";
    } catch (const std::exception& fault) {
        outcome.failure = std::string("internal fault: ") + fault.what();
    } catch (...) {
        outcome.failure = "internal fault";
    }
    if (!outcome.ok) {
        remove_sample_files(sample, settings);
        outcome.stats.reset();
        outcome.warnings.clear();
        outcome.notes.clear();
        outcome.doubtful.clear();
        outcome.model.reset();
        outcome.sketch.reset();
        outcome.figure.clear();
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start.steady).count();
    return outcome;
}
