#include "cli/read_cml.h"

#include <ostream>
#include <string>
#include <utility>

#include "base/version.h"
#include "cli/derived_param.h"
#include "cli/option_scan.h"
#include "cli/report_path.h"
#include "cli/selected_params.h"
#include "cli/thread_count.h"
#include "console_lines.h"
#include "run_failure.h"

namespace {

// Only a non-empty POSIXLY_CORRECT counts as set.
bool posix_order(const char* posixly_correct) {
    return posixly_correct != nullptr && posixly_correct[0] != '\0';
}

// Where handling the options in command-line order ended before the last one.
enum class EarlyEnd { none, help, version };

// Handles the options in command-line order into `settings`, up to the first
// that ends the command line there. Throws RunFailure for the -s option and a
// thread count that is no count.
EarlyEnd handle_options(std::vector<ScannedOption>& options, RunSettings& settings) {
    for (ScannedOption& option : options) {
        switch (option.id) {
            case OptionId::help:
                return EarlyEnd::help;
            case OptionId::version:
                return EarlyEnd::version;
            case OptionId::input:
                settings.input_path = std::move(option.value);
                break;
            case OptionId::output:
                settings.output_path = std::move(option.value);
                break;
            case OptionId::population:
                settings.population_path = std::move(option.value);
                break;
            case OptionId::selected_params:
                settings.selected_features = split_selected_params(option.value);
                break;
            case OptionId::run_id:
                settings.derived_param = derived_param_for(option.value);
                settings.run_id = std::move(option.value);
                break;
            case OptionId::threads:
                settings.threads = parse_thread_count(option.value, option_label(option.id));
                break;
            case OptionId::qc_report:
                settings.qc_report_path = std::move(option.value);
                break;
            case OptionId::no_compensation:
                settings.no_compensation = true;
                break;
            case OptionId::unsupported_s:
                throw RunFailure(std::string(option_label(option.id)) +
                                 " option is not supported");
        }
    }
    return EarlyEnd::none;
}

}  // namespace

bool asks_for_version(const std::vector<std::string>& args, const char* posixly_correct) {
    try {
        ScanResult scan = scan_options(args, posix_order(posixly_correct));
        RunSettings settings;
        return handle_options(scan.options, settings) == EarlyEnd::version;
    } catch (const RunFailure&) {
        // A command line at fault asks for nothing; read_cml reports the fault.
        return false;
    }
}

std::optional<RunSettings> read_cml(const std::vector<std::string>& args,
                                    const char* posixly_correct, std::ostream& out) {
    out << reading_cml_line;

    // The whole list is scanned before anything is handled, so a parser
    // error wins over a help option standing before it.
    ScanResult scan = scan_options(args, posix_order(posixly_correct));

    if (scan.options.empty() && scan.operands.empty()) {
        out << command_line_error_line;
        return std::nullopt;
    }

    RunSettings settings;
    switch (handle_options(scan.options, settings)) {
        case EarlyEnd::help:
            out << command_line_error_line;
            return std::nullopt;
        case EarlyEnd::version:
            out << version_line(classifier_program) << '\n';
            return std::nullopt;
        case EarlyEnd::none:
            break;
    }

    if (!settings.input_path) {
        out << missing_input_message;
        return std::nullopt;
    }
    if (!settings.output_path) {
        out << missing_output_message;
        return std::nullopt;
    }
    // The later steps need these three and no default stands in for them.
    if (!settings.population_path) {
        throw RunFailure("no population list path was given (" +
                         option_spellings(OptionId::population) + ")");
    }
    if (!settings.selected_features) {
        throw RunFailure("no selected-parameters list was given (" +
                         option_spellings(OptionId::selected_params) + ")");
    }
    if (!settings.run_id) {
        throw RunFailure("no run id was given (" + option_spellings(OptionId::run_id) + ")");
    }
    check_result_paths(settings);
    if (settings.qc_report_path) check_report_path(settings);
    return settings;
}
