// The classifier's options: its own table and the shared rows
// (cli/shared_options.h), read by the GNU option grammar
// (cli/option_grammar.h) into ordered option-value pairs and the remaining
// non-option arguments. A pure function of the arguments, so the grammar can
// be checked case by case.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/shared_options.h"

// Every option of the classifier's own. `unsupported_s` is the letter -s:
// known to the scanner, taking no value, and refused when the options are
// handled.
enum class OptionId {
    help,
    input,
    output,
    population,
    version,
    qc_report,
    fcs_out,
    unsupported_s,
};

// An option of the classifier: one of its own or one that it shares with the
// batch program.
using ClassifierOption = std::variant<OptionId, SharedOptionId>;

struct ScannedOption {
    ClassifierOption id;
    std::string value;  // empty for options that take no value

    bool operator==(const ScannedOption&) const = default;
};

struct ScanResult {
    std::vector<ScannedOption> options;  // in command-line order
    std::vector<std::string> operands;   // non-option arguments, in order
};

// Scans `args` (without the program name) from left to right. With
// `stop_at_first_operand` (a non-empty POSIXLY_CORRECT), the first non-option
// argument ends the scan and it and all that follow are operands.
// Throws RunFailure naming the option on an unknown letter, a long name that
// fits no long option or several, a value-taking option without a value, or
// a value given to an option that takes none (--help, --version).
ScanResult scan_options(const std::vector<std::string>& args, bool stop_at_first_operand);

// The spelling used in reports, from the table of options: the long form
// where there is one ("--input", "--qc-report"), else the letter ("-s").
std::string_view option_label(OptionId id);

// Every form of the option, for reports that tell how to give it:
// "-p/--population", "--qc-report", "-s".
std::string option_spellings(OptionId id);
