#include "cli/option_scan.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>

#include "run_failure.h"

namespace {

struct OptionSpec {
    OptionId id;
    char letter;                 // '\0' when the option has no short form
    std::string_view long_name;  // empty when the option has no long form
    bool takes_value;
};

// Every option: the scanner, the handlers and the reports all read this table.
constexpr OptionSpec option_table[] = {
    {OptionId::help, 'h', "help", false},
    {OptionId::input, 'i', "input", true},
    {OptionId::output, 'o', "output", true},
    {OptionId::population, 'p', "population", true},
    {OptionId::selected_params, '\0', "selectedParams", true},
    {OptionId::run_id, 'r', "runID", true},
    {OptionId::threads, 't', "threads", true},
    {OptionId::version, '\0', "version", false},
    // No letter: -q reads as "quiet" to most users, and a letter that takes a
    // value would swallow whatever follows it.
    {OptionId::qc_report, '\0', "qc-report", true},
    {OptionId::no_compensation, '\0', "no-compensation", false},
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

// "-i", "--input": how the short and the long form are written.
std::string short_label(const OptionSpec& spec) { return std::string{'-', spec.letter}; }
std::string long_label(const OptionSpec& spec) { return "--" + std::string(spec.long_name); }

const OptionSpec* find_letter(char letter) {
    for (const OptionSpec& spec : option_table) {
        if (spec.letter != '\0' && spec.letter == letter) return &spec;
    }
    return nullptr;
}

// An exact long name wins; otherwise the name must be a prefix of exactly one
// long name. An empty name is a prefix of all of them and so fits none.
const OptionSpec* find_long_name(std::string_view name) {
    const OptionSpec* prefix_match = nullptr;
    int prefix_matches = 0;
    for (const OptionSpec& spec : option_table) {
        if (spec.long_name.empty()) continue;
        if (spec.long_name == name) return &spec;
        if (spec.long_name.starts_with(name)) {
            prefix_match = &spec;
            ++prefix_matches;
        }
    }
    return prefix_matches == 1 ? prefix_match : nullptr;
}

[[noreturn]] void missing_value(std::string_view option) {
    throw RunFailure("option " + std::string(option) + " requires a value");
}

}  // namespace

std::string_view option_label(OptionId id) {
    // The long form where there is one, else the letter; built once, in table order.
    static const std::array<std::string, option_count> labels = [] {
        std::array<std::string, option_count> built;
        for (std::size_t k = 0; k < option_count; ++k) {
            const OptionSpec& spec = option_table[k];
            built[k] = spec.long_name.empty() ? short_label(spec) : long_label(spec);
        }
        return built;
    }();
    return labels[static_cast<std::size_t>(&spec_of(id) - option_table)];
}

std::string option_spellings(OptionId id) {
    const OptionSpec& spec = spec_of(id);
    if (spec.letter == '\0') return long_label(spec);
    if (spec.long_name.empty()) return short_label(spec);
    return short_label(spec) + "/" + long_label(spec);
}

ScanResult scan_options(const std::vector<std::string>& args, bool stop_at_first_operand) {
    ScanResult result;
    const std::size_t n = args.size();
    std::size_t k = 0;
    for (; k < n; ++k) {
        const std::string& arg = args[k];

        if (arg == "--") {
            ++k;
            break;
        }

        if (arg.starts_with("--")) {
            std::string_view body = std::string_view(arg).substr(2);
            std::size_t eq = body.find('=');
            std::string_view name = body.substr(0, eq);
            const OptionSpec* spec = find_long_name(name);
            if (spec == nullptr) {
                if (name.empty()) {
                    throw RunFailure("ambiguous option " + arg +
                                     " (an empty name fits every long option)");
                }
                throw RunFailure("ambiguous or unknown option --" + std::string(name));
            }
            if (!spec->takes_value) {
                if (eq != std::string_view::npos) {
                    throw RunFailure("option " + std::string(option_label(spec->id)) +
                                     " takes no value");
                }
                result.options.push_back({spec->id, {}});
            } else if (eq != std::string_view::npos) {
                result.options.push_back({spec->id, std::string(body.substr(eq + 1))});
            } else {
                if (k + 1 >= n) missing_value(option_label(spec->id));
                result.options.push_back({spec->id, args[++k]});
            }
            continue;
        }

        if (arg.size() >= 2 && arg[0] == '-') {
            // A group of letters; a value-taking letter swallows the rest of
            // its argument, or else the next argument whatever it looks like.
            for (std::size_t pos = 1; pos < arg.size(); ++pos) {
                const OptionSpec* spec = find_letter(arg[pos]);
                if (spec == nullptr) {
                    throw RunFailure(std::string("unknown option -") + arg[pos]);
                }
                if (!spec->takes_value) {
                    result.options.push_back({spec->id, {}});
                    continue;
                }
                if (pos + 1 < arg.size()) {
                    result.options.push_back({spec->id, arg.substr(pos + 1)});
                } else {
                    if (k + 1 >= n) missing_value(short_label(*spec));
                    result.options.push_back({spec->id, args[++k]});
                }
                break;
            }
            continue;
        }

        // A non-option argument: a lone "-", an empty argument, anything else.
        if (stop_at_first_operand) break;
        result.operands.push_back(arg);
    }
    for (; k < n; ++k) result.operands.push_back(args[k]);
    return result;
}
