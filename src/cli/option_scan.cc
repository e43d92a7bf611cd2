#include "cli/option_scan.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "cli/option_grammar.h"
#include "cli/shared_options.h"

namespace {

struct OptionSpec {
    OptionId id;
    char letter;                 // '\0' when the option has no short form
    std::string_view long_name;  // empty when the option has no long form
    bool takes_value;
};

// Every option of the classifier's own, then (in option_forms) the shared
// ones: the scanner, the handlers and the reports all read these tables.
constexpr OptionSpec option_table[] = {
    {OptionId::help, 'h', "help", false},
    {OptionId::input, 'i', "input", true},
    {OptionId::output, 'o', "output", true},
    {OptionId::population, 'p', "population", true},
    {OptionId::version, '\0', "version", false},
    // No letter: -q reads as "quiet" to most users, and a letter that takes a
    // value would swallow whatever follows it.
    {OptionId::qc_report, '\0', "qc-report", true},
    {OptionId::fcs_out, '\0', "fcs-out", true},
    {OptionId::unsupported_s, 's', "", false},
};
constexpr std::size_t option_count = std::size(option_table);

// The table has a row for every OptionId.
const OptionSpec& spec_of(OptionId id) {
    for (const OptionSpec& spec : option_table) {
        if (spec.id == id) return spec;
    }
    std::abort();
}

constexpr std::array<OptionForm, option_count + shared_option_count> option_forms =
    table_with_shared(option_table);

const OptionForm& form_of(OptionId id) {
    return option_forms[static_cast<std::size_t>(&spec_of(id) - option_table)];
}

}  // namespace

std::string_view option_label(OptionId id) {
    // Built once, in table order.
    static const std::array<std::string, option_count> labels = [] {
        std::array<std::string, option_count> built;
        for (std::size_t k = 0; k < option_count; ++k) built[k] = form_label(option_forms[k]);
        return built;
    }();
    return labels[static_cast<std::size_t>(&spec_of(id) - option_table)];
}

std::string option_spellings(OptionId id) { return form_spellings(form_of(id)); }

ScanResult scan_options(const std::vector<std::string>& args, bool stop_at_first_operand) {
    FormScan scan = scan_option_forms(option_forms, args, stop_at_first_operand);
    ScanResult result;
    result.options.reserve(scan.options.size());
    for (FormMatch& match : scan.options) {
        if (const std::optional<SharedOptionId> shared =
                shared_option_at(match.row, option_count)) {
            result.options.push_back({*shared, std::move(match.value)});
        } else {
            result.options.push_back({option_table[match.row].id, std::move(match.value)});
        }
    }
    result.operands = std::move(scan.operands);
    return result;
}
