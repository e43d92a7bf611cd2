#include "batch/batch_run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <system_error>

#include "base/version.h"
#include "batch/thumbnails.h"
#include "batch/batch_options.h"
#include "batch/progress_line.h"
#include "batch/results_lock.h"
#include "batch/run_samples.h"
#include "batch/sample_inputs.h"
#include "batch/sample_run.h"
#include "batch/summary_page.h"
#include "batch/summary_table.h"
#include "base/error_text.h"
#include "output/result_file.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "report/qc_report.h"
#include "run_failure.h"

namespace {

// Made when absent; refused before any sample is read when files cannot be
// made in it, so that a batch does not fail every sample for one reason.
void make_results_folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string named = "the results folder \"" + error_text(folder, 1000) + "\"";
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        throw RunFailure("cannot make " + named + ": " +
                         (ec ? ec.message() : std::string("a file stands there")));
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw RunFailure(named + " cannot be written: " + std::generic_category().message(errno));
    }
}

// Whether every sample, of two or more, failed with the same report (a
// selection list that fits none of them, say).
bool all_failed_alike(const std::vector<SampleOutcome>& outcomes) {
    if (outcomes.size() < 2) return false;
    for (const SampleOutcome& outcome : outcomes) {
        if (outcome.ok || outcome.failure != outcomes.front().failure) return false;
    }
    return true;
}

// One line per failed sample, in input order; one line for them all when
// they all failed alike.
void report_failures(const std::vector<SampleInput>& samples,
                     const std::vector<SampleOutcome>& outcomes, std::ostream& err) {
    if (all_failed_alike(outcomes)) {
        err << "Error: all " << samples.size()
            << " samples failed: " << error_text(outcomes.front().failure, 4000) << '\n';
        return;
    }
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (outcomes[k].ok) continue;
        err << "Error: sample " << error_text(samples[k].name, 1000) << ": "
            << error_text(outcomes[k].failure, 4000) << '\n';
    }
}

std::string in_results(const BatchSettings& settings, const char* file_name) {
    return (std::filesystem::path(settings.results_folder) / file_name).string();
}

int run_plate(const BatchSettings& settings, std::ostream& err, bool show) {
    const RunStart start = run_start_now();
    const std::vector<SampleInput> samples = collect_samples(settings.inputs);
    check_batch_paths(samples, settings.inputs, settings.results_folder, settings.reports,
                      settings.fcs_out);
    make_results_folder(settings.results_folder);
    const ResultsLock held(settings.results_folder);
    // Summaries of an earlier batch would stand for this one while it runs,
    // and after it if it is cut short.
    for (const char* file_name : {summary_table_file, summary_page_file}) {
        std::error_code ec;
        std::filesystem::remove(in_results(settings, file_name), ec);
    }

    std::vector<SampleOutcome> outcomes(samples.size());
    const std::size_t threads =
        settings.shared.threads ? *settings.shared.threads : usable_cpu_count();
    ProgressLine progress{show ? &err : nullptr, samples.size()};
    progress.threads = threads;
    with_thread_limit(threads, [&] {
        show_progress(progress);
        run_side_by_side(
            samples, threads,
            [&](std::size_t k) { outcomes[k] = run_sample(samples[k], settings); },
            [&](std::size_t k) { count_sample(progress, !outcomes[k].ok, outcomes[k].seconds); });
    });
    clear_progress(progress);
    with_thread_limit(threads, [&] { draw_thumbnails(outcomes); });

    BatchFacts facts;
    facts.started = local_time_text(start.calendar);
    facts.version = std::string(program_version());
    facts.threads = threads;
    facts.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start.steady).count();
    // The summaries come last, once every sample's files are complete.
    std::optional<RunFailure> summary_failure;
    try {
        write_result_file(in_results(settings, summary_table_file),
                          summary_tsv(samples, outcomes, settings.shared), "summary table");
        write_result_file(in_results(settings, summary_page_file),
                          summary_html(settings, facts, samples, outcomes), "summary page");
    } catch (const RunFailure& failure) {
        summary_failure = failure;
    }

    report_failures(samples, outcomes, err);
    if (summary_failure) throw *summary_failure;
    // On a terminal the progress line ends in one line of what was done.
    if (show) {
        err << samples.size() << " samples done, " << progress.failed
            << " failed; overview: " << error_text(in_results(settings, summary_page_file), 1000)
            << '\n';
    }
    return progress.failed > 0 ? batch_samples_failed : batch_all_classified;
}

}  // namespace

int run_batch(const std::vector<std::string>& args, const char* posixly_correct, std::ostream& out,
              std::ostream& err, bool show_progress) {
    int status = batch_not_run;
    try {
        if (args.empty()) {
            err << batch_usage_text();
            return batch_not_run;
        }
        const BatchCommandLine line = read_batch_options(args, posixly_correct);
        switch (line.command) {
            case BatchCommand::help:
                out << batch_usage_text();
                status = batch_all_classified;
                break;
            case BatchCommand::version:
                out << version_line(batch_program) << '\n';
                status = batch_all_classified;
                break;
            case BatchCommand::run: status = run_plate(line.settings, err, show_progress); break;
        }
    } catch (const RunFailure& failure) {
        err << "Error: " << failure.what() << '\n';
        return batch_not_run;
    } catch (const std::bad_alloc&) {
        err << "Error: out of memory\n";
        return batch_not_run;
    } catch (const std::exception& fault) {
        err << "Error: internal fault: " << fault.what() << '\n';
        return batch_not_run;
    }
    out.flush();
    if (!out) {
        err << "Error: standard output could not be written\n";
        return batch_not_run;
    }
    return status;
}
