#include "batch/batch_options.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "cli/option_grammar.h"
#include "cli/shared_options.h"
#include "run_failure.h"

namespace {

struct BatchOptionSpec {
    BatchOptionId id;
    char letter;                 // '\0' when the option has no short form
    std::string_view long_name;  // empty when the option has no long form
    bool takes_value;
};

// Every option of the batch program's own, then (in option_forms) the ones
// it shares with the classifier.
constexpr BatchOptionSpec batch_option_table[] = {
    {BatchOptionId::help, 'h', "help", false},
    {BatchOptionId::output, 'o', "output", true},
    {BatchOptionId::no_reports, '\0', "no-reports", false},
    {BatchOptionId::version, '\0', "version", false},
    {BatchOptionId::fcs_out, '\0', "fcs-out", false},
};
constexpr std::size_t own_option_count = std::size(batch_option_table);

constexpr std::array<OptionForm, own_option_count + shared_option_count> option_forms =
    table_with_shared(batch_option_table);

const OptionForm& form_of(BatchOptionId id) {
    for (std::size_t row = 0; row < own_option_count; ++row) {
        if (batch_option_table[row].id == id) return option_forms[row];
    }
    std::abort();  // the table has a row for every option
}

constexpr std::string_view usage_text =
    "usage: cellcycle-batch --selectedParams \"[DNA, S-MARKER, MITOSIS]\" -r RUN_ID\n"
    "                       -o RESULTS_FOLDER INPUT...\n"
    "\n"
    "Classifies many samples at once, each exactly as cellcycle-classify does, and\n"
    "compares them. INPUT is a sample file (events CSV or FCS, told apart by their\n"
    "content) or a folder, of which every .csv, .fcs and .lmd file directly inside\n"
    "is taken, in byte order of the names. For each sample NAME (its file name\n"
    "without the extension) RESULTS_FOLDER, created when absent, receives\n"
    "NAME.results.csv, NAME.populations.txt and NAME.report.html; summary.tsv and\n"
    "summary.html compare all samples.\n"
    "\n"
    "options:\n"
    "  --selectedParams LIST  the parameters, in this order: DNA content, S-phase\n"
    "                         marker, optionally a mitosis marker: \"[A, B, C]\"\n"
    "  -r, --runID ID         the run identifier; the result column is named\n"
    "                         \"Vantile Population_\" followed by it\n"
    "  -o, --output FOLDER    the results folder\n"
    "  -t, --threads N        threads for the whole batch, 1 to 1024; by default\n"
    "                         one per CPU the process may run on\n"
    "  --no-reports           no report page per sample\n"
    "  --fcs-out              also NAME.fcs per sample: its events with two more\n"
    "                         parameters, the gate number and the phase index\n"
    "  --no-compensation      read FCS values as stored, leaving the file's\n"
    "                         spillover matrix unused\n"
    "  --min-cluster-size N   the minimum cluster size m, 2 or more; by default\n"
    "                         the square root of events x parameters\n"
    "  --asinh C              the S marker as arcsinh(x / C), C above 0 (5 for\n"
    "                         mass cytometry), instead of its logarithm: values\n"
    "                         of 0 and below are clustered\n"
    "  --doublets NAME        exclude doublets before clustering, by the DNA\n"
    "                         stain's pulse height or width column NAME (a\n"
    "                         pattern like those of --selectedParams)\n"
    "  -h, --help             this text\n"
    "  --version              the program's name and version\n"
    "\n"
    "exit status: 0 when every sample was classified, 1 when any failed (one line\n"
    "each on standard error, and in summary.tsv), 2 when nothing could be run.\n"
    "\n"
    "The manual page, man cellcycle-batch, describes the inputs, the result files\n"
    "and the summaries in full.\n";

}  // namespace

std::string batch_option_spellings(BatchOptionId id) { return form_spellings(form_of(id)); }

std::string_view batch_usage_text() { return usage_text; }

std::span<const OptionForm> batch_option_forms() { return option_forms; }

BatchCommandLine read_batch_options(const std::vector<std::string>& args,
                                    const char* posixly_correct) {
    FormScan scan = scan_option_forms(option_forms, args, posix_order(posixly_correct));

    BatchCommandLine line;
    std::optional<std::string> results_folder;
    BatchSettings& settings = line.settings;
    for (FormMatch& match : scan.options) {
        if (const std::optional<SharedOptionId> shared =
                shared_option_at(match.row, own_option_count)) {
            handle_shared_option(*shared, std::move(match.value), settings.shared);
            continue;
        }
        switch (batch_option_table[match.row].id) {
            case BatchOptionId::help: line.command = BatchCommand::help; return line;
            case BatchOptionId::version: line.command = BatchCommand::version; return line;
            case BatchOptionId::output: results_folder = std::move(match.value); break;
            case BatchOptionId::no_reports: settings.reports = false; break;
            case BatchOptionId::fcs_out: settings.fcs_out = true; break;
        }
    }

    if (!results_folder) {
        throw RunFailure("no results folder was given (" +
                         batch_option_spellings(BatchOptionId::output) + ")");
    }
    if (results_folder->empty()) {
        throw RunFailure("the results folder (" + batch_option_spellings(BatchOptionId::output) +
                         ") is empty");
    }
    require_shared_options(settings.shared);
    if (scan.operands.empty()) {
        throw RunFailure("no input was given: name sample files or folders after the options");
    }
    settings.results_folder = std::move(*results_folder);
    settings.inputs = std::move(scan.operands);
    return line;
}
