#include "cli/report_path.h"

#include <sys/stat.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "base/error_text.h"
#include "cli/same_file.h"
#include "run_failure.h"

namespace {

struct NamedPath {
    const std::optional<std::string>& path;
    const char* what;
};

// Refuses `path`, given to `option`, when it is the same file as one of
// `others`: `written` would replace that file.
void refuse_same_file(const char* option, const std::string& path,
                      std::initializer_list<NamedPath> others, const char* written) {
    for (const NamedPath& other : others) {
        if (other.path && same_file(path, *other.path)) {
            throw RunFailure("option " + std::string(option) + ": '" + error_text(path, 200) +
                             "' is also " + other.what + "; " + written + " would replace it");
        }
    }
}

}  // namespace

void check_report_path(const RunSettings& settings) {
    const std::string& report = *settings.qc_report_path;
    if (report.empty()) throw RunFailure("option --qc-report: the path is empty");
    refuse_same_file("--qc-report", report,
                     {{settings.input_path, "the input file (-i/--input)"},
                      {settings.output_path, "the output CSV (-o/--output)"},
                      {settings.population_path, "the population list (-p/--population)"}},
                     "the report");
}

void check_result_paths(const RunSettings& settings) {
    if (!settings.input_path) return;
    const std::string& input = *settings.input_path;
    const struct {
        const std::optional<std::string>& path;
        const char* what;
        const char* option;
    } results[] = {
        {settings.output_path, "the output CSV", "-o/--output"},
        {settings.population_path, "the population list", "-p/--population"},
    };
    for (const auto& result : results) {
        if (result.path && same_file(*result.path, input)) {
            throw RunFailure("option " + std::string(result.option) + ": '" +
                             error_text(*result.path, 200) + "' is the input file (-i/--input) '" +
                             error_text(input, 200) + "'; " + result.what +
                             " would replace it. Give the results a path of their own");
        }
    }
}

void check_fcs_out_path(const RunSettings& settings) {
    const std::string& fcs = *settings.fcs_out_path;
    if (fcs.empty()) throw RunFailure("option --fcs-out: the path is empty");
    refuse_same_file("--fcs-out", fcs,
                     {{settings.input_path, "the input file (-i/--input)"},
                      {settings.output_path, "the output CSV (-o/--output)"},
                      {settings.population_path, "the population list (-p/--population)"},
                      {settings.qc_report_path, "the report page (--qc-report)"}},
                     "the FCS file");
    struct stat st;
    if (settings.input_path && ::stat(settings.input_path->c_str(), &st) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        throw RunFailure("option --fcs-out: the input '" + error_text(*settings.input_path, 200) +
                         "' is no regular file (a pipe or device); the FCS file is made from a "
                         "second read of the input, so give it as a file");
    }
}
