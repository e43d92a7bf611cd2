// The batch program's command line: the classifier's option grammar over the
// batch program's own table of options.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class BatchOptionId {
    help,
    output,
    selected_params,
    run_id,
    threads,
    no_reports,
    no_compensation,
    version,
};

// What the command line asks the batch program to do.
struct BatchSettings {
    std::string results_folder;
    std::vector<std::string> selected_features;  // name patterns, in order
    std::string run_id;
    std::string derived_param;  // "Vantile Population_" + run_id
    // How many threads the whole batch may use; absent: one per CPU the
    // process may run on.
    std::optional<std::size_t> threads;
    bool reports = true;  // a report page per sample (off with --no-reports)
    // --no-compensation: FCS values as stored, spillover matrices left unused.
    bool no_compensation = false;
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

// The text that -h prints: how to call the program and every option.
std::string_view batch_usage_text();
