#include "app/run.h"

#include <exception>
#include <new>
#include <ostream>

#include "app/classify_sample.h"
#include "base/version.h"
#include "cli/read_cml.h"
#include "console_lines.h"
#include "output/results.h"
#include "parallel/cpu_count.h"
#include "parallel/thread_limit.h"
#include "report/qc_report.h"
#include "run_failure.h"

namespace {

int classify(const RunSettings& settings, std::ostream& out, std::ostream& err);

int run_steps(const std::vector<std::string>& args, const char* posixly_correct, std::ostream& out,
              std::ostream& err) {
    // Asked for the version, the program answers with that one line and
    // nothing of the console protocol.
    if (asks_for_version(args, posixly_correct)) {
        out << version_line(classifier_program) << '\n';
        return 0;
    }
    out << banner_line;
    std::optional<RunSettings> settings = read_cml(args, posixly_correct, out);
    if (!settings) return 0;
    const std::optional<std::size_t>& asked = settings->shared.threads;
    const std::size_t threads = asked ? *asked : usable_cpu_count();
    return with_thread_limit(threads, [&] { return classify(*settings, out, err); });
}

// The steps after the command line, in the driver's fixed order. What the
// reader tolerated in the input is told once the run is complete, one line
// per kind, so that a failed run still gives its one report alone.
int classify(const RunSettings& settings, std::ostream& out, std::ostream& err) {
    const std::optional<RunStart> started =
        settings.qc_report_path ? std::optional<RunStart>(run_start_now()) : std::nullopt;
    EventData data = classify_sample(settings, out);
    print_phase_count(data.table, out);
    out.flush();
    write_sample_files(settings, data);
    if (started) write_qc_report(settings, data, *started);
    out << files_saved_line;
    for (const std::string& note : data.input_notes) {
        err << "Note: " << *settings.input_path << ": " << note << '\n';
    }
    return 0;
}

}  // namespace

int run_classifier(const std::vector<std::string>& args, const char* posixly_correct,
                   std::ostream& out, std::ostream& err) {
    int status;
    try {
        status = run_steps(args, posixly_correct, out, err);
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
