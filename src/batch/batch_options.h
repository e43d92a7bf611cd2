// The batch program's command line: the classifier's option grammar over the
// batch program's own table of options.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_grammar.h"
#include "run_settings.h"

// The batch program's own options; the rest it shares with the classifier
// (cli/shared_options.h).
enum class BatchOptionId {
    help,
    output,
    no_reports,
    version,
    fcs_out,
};

// What the command line asks the batch program to do.
struct BatchSettings {
    std::string results_folder;
    // The options shared with the classifier, as given; every sample's run
    // gets them whole. The selected-parameters list, run id and derived
    // parameter name are present once the command line has been read.
    // Threads: for the whole batch.
    SharedOptions shared;
    bool reports = true;              // a report page per sample (off with --no-reports)
    bool fcs_out = false;             // NAME.fcs per sample (--fcs-out)
    std::vector<std::string> inputs;  // sample files and folders, in order
};

enum class BatchCommand { run, help, version };

struct BatchCommandLine {
    BatchCommand command = BatchCommand::run;
    BatchSettings settings;  // complete when command is run
};

// Scans `args` (without the program name; `posixly_correct` is the
// POSIXLY_CORRECT value, null when unset) and handles the options in
// command-line order: the first --help or --version ends the handling there.
// A repeated option overwrites. Throws RunFailure naming the option on a
// parser error, a thread count that is no count, an empty results folder, a
// missing results folder, selected-parameters list or run id, or no input.
BatchCommandLine read_batch_options(const std::vector<std::string>& args,
                                    const char* posixly_correct);

// Every form of the option, for reports: "-o/--output".
std::string batch_option_spellings(BatchOptionId id);

// How every option of the batch program is written, its own and the shared
// ones, in the order of its table.
std::span<const OptionForm> batch_option_forms();

// The text that -h prints: how to call the program and every option.
std::string_view batch_usage_text();
