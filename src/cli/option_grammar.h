// The GNU option grammar over any program's table of options: short letters
// that may be grouped, long names that may be shortened to a unique prefix,
// values joined or in the next argument, operands mixed with options and `--`
// ending the options. Each program keeps its own table and names its rows
// (cli/shared_options.h adds the rows that both programs share).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How one option is written.
struct OptionForm {
    char letter = '\0';          // '\0' when the option has no short form
    std::string_view long_name;  // empty when the option has no long form
    bool takes_value = false;
};

// An option as the scan met it: its row in the table and its value (empty for
// options that take none).
struct FormMatch {
    std::size_t row = 0;
    std::string value;
};

struct FormScan {
    std::vector<FormMatch> options;     // in command-line order
    std::vector<std::string> operands;  // non-option arguments, in order
};

// Scans `args` (without the program name) from left to right against
// `table`. With `stop_at_first_operand` (a non-empty POSIXLY_CORRECT), the
// first non-option argument ends the scan and it and all that follow are
// operands. An exact long name wins; otherwise a name must be the prefix of
// exactly one long name. Throws RunFailure naming the option on an unknown
// letter, a long name that fits no long option or several, a value-taking
// option without a value, or a value given to an option that takes none. The
// report of an unknown name goes on to the options meant: those a shortened
// name could be, or the nearest long names by edit distance, upper and lower
// case alike ("ambiguous or unknown option --selectedParms: did you mean
// --selectedParams?"), and for an unknown letter the long option that its
// argument would be with two dashes ("-selectedParams").
FormScan scan_option_forms(std::span<const OptionForm> table, const std::vector<std::string>& args,
                           bool stop_at_first_operand);

// The spelling used in reports: the long form where there is one
// ("--input"), else the letter ("-s").
std::string form_label(const OptionForm& form);

// Every form of the option, for reports that tell how to give it:
// "-p/--population", "--selectedParams", "-s".
std::string form_spellings(const OptionForm& form);

// Whether the first operand ends the options, from the value of
// POSIXLY_CORRECT (null when unset): only a non-empty value counts as set.
bool posix_order(const char* posixly_correct);
