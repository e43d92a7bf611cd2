#include "cli/read_cml.h"

#include <ostream>
#include <string>
#include <utility>

#include "cli/option_scan.h"
#include "cli/selected_params.h"
#include "cli/thread_count.h"
#include "run_failure.h"

namespace {

constexpr std::string_view derived_param_prefix = "Vantile Population_";

void print_command_line_error(std::ostream& out) {
    out << "\t\tCommand Line Error: You are missing or including incorrect arguments.\n";
}

// Each message is one text with a line break after each of its three lines;
// the final line feed gives the empty line that follows it.
void print_missing_input(std::ostream& out) {
    out << "No input file was provided.\n"
           "You need to specify an input file\n"
           "(e.g. -i path/to/your/file/data.fcs)\n"
        << '\n';
}

void print_missing_output(std::ostream& out) {
    out << "No output file was provided.\n"
           "You need to specify an output file\n"
           "(e.g. -o path/to/your/file/results.csv)\n"
        << '\n';
}

}  // namespace

std::optional<RunSettings> read_cml(const std::vector<std::string>& args,
                                    const char* posixly_correct, std::ostream& out) {
    out << "\tReading CML...\n";

    // Only a non-empty POSIXLY_CORRECT counts as set.
    const bool posix_order = posixly_correct != nullptr && posixly_correct[0] != '\0';
    // The whole list is scanned before anything is handled, so a parser
    // error wins over a help option standing before it.
    ScanResult scan = scan_options(args, posix_order);

    if (scan.options.empty() && scan.operands.empty()) {
        print_command_line_error(out);
        return std::nullopt;
    }

    RunSettings settings;
    for (ScannedOption& option : scan.options) {
        switch (option.id) {
            case OptionId::help:
                print_command_line_error(out);
                return std::nullopt;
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
                settings.derived_param = std::string(derived_param_prefix) + option.value;
                settings.run_id = std::move(option.value);
                break;
            case OptionId::threads:
                settings.threads = parse_thread_count(option.value, option_label(option.id));
                break;
            case OptionId::no_compensation:
                settings.no_compensation = true;
                break;
            case OptionId::unsupported_s:
                throw RunFailure(std::string(option_label(option.id)) +
                                 " option is not supported");
        }
    }

    if (!settings.input_path) {
        print_missing_input(out);
        return std::nullopt;
    }
    if (!settings.output_path) {
        print_missing_output(out);
        return std::nullopt;
    }
    // The later steps need these three and no default stands in for them.
    if (!settings.population_path) {
        throw RunFailure("no population list path was given (-p/--population)");
    }
    if (!settings.selected_features) {
        throw RunFailure("no selected-parameters list was given (--selectedParams)");
    }
    if (!settings.run_id) {
        throw RunFailure("no run id was given (-r/--runID)");
    }
    return settings;
}
