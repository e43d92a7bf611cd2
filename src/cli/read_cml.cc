#include "cli/read_cml.h"

#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include "base/version.h"
#include "cli/option_grammar.h"
#include "cli/option_scan.h"
#include "cli/report_path.h"
#include "cli/shared_options.h"
#include "console_lines.h"
#include "run_failure.h"

namespace {

// Where handling the options in command-line order ended before the last one.
enum class EarlyEnd { none, help, version };

// Handles the options in command-line order into `settings`, up to the first
// that ends the command line there. Throws RunFailure for the -s option and a
// thread count that is no count.
EarlyEnd handle_options(std::vector<ScannedOption>& options, RunSettings& settings) {
    for (ScannedOption& option : options) {
        if (const SharedOptionId* shared = std::get_if<SharedOptionId>(&option.id)) {
            handle_shared_option(*shared, std::move(option.value), settings.shared);
            continue;
        }
        const OptionId id = std::get<OptionId>(option.id);
        switch (id) {
            case OptionId::help: return EarlyEnd::help;
            case OptionId::version: return EarlyEnd::version;
            case OptionId::input: settings.input_path = std::move(option.value); break;
            case OptionId::output: settings.output_path = std::move(option.value); break;
            case OptionId::population: settings.population_path = std::move(option.value); break;
            case OptionId::qc_report: settings.qc_report_path = std::move(option.value); break;
            case OptionId::fcs_out: settings.fcs_out_path = std::move(option.value); break;
            case OptionId::unsupported_s:
                throw RunFailure(std::string(option_label(id)) + " option is not supported");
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
        case EarlyEnd::help: out << command_line_error_line; return std::nullopt;
        case EarlyEnd::version:
            out << version_line(classifier_program) << '\n';
            return std::nullopt;
        case EarlyEnd::none: break;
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
    require_shared_options(settings.shared);
    check_result_paths(settings);
    if (settings.qc_report_path) check_report_path(settings);
    if (settings.fcs_out_path) check_fcs_out_path(settings);
    return settings;
}
