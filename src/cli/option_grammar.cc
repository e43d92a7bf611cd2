#include "cli/option_grammar.h"

#include "run_failure.h"

namespace {

std::string short_label(const OptionForm& form) { return std::string{'-', form.letter}; }
std::string long_label(const OptionForm& form) { return "--" + std::string(form.long_name); }

// The row of `letter`, or table.size() when no option has it.
std::size_t find_letter(std::span<const OptionForm> table, char letter) {
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (table[row].letter != '\0' && table[row].letter == letter) return row;
    }
    return table.size();
}

// An exact long name wins; otherwise the name must be a prefix of exactly one
// long name. An empty name is a prefix of all of them and so fits none.
// table.size() when nothing fits.
std::size_t find_long_name(std::span<const OptionForm> table, std::string_view name) {
    std::size_t prefix_match = table.size();
    int prefix_matches = 0;
    for (std::size_t row = 0; row < table.size(); ++row) {
        const std::string_view long_name = table[row].long_name;
        if (long_name.empty()) continue;
        if (long_name == name) return row;
        if (long_name.starts_with(name)) {
            prefix_match = row;
            ++prefix_matches;
        }
    }
    return prefix_matches == 1 ? prefix_match : table.size();
}

[[noreturn]] void missing_value(std::string_view option) {
    throw RunFailure("option " + std::string(option) + " requires a value");
}

}  // namespace

bool posix_order(const char* posixly_correct) {
    return posixly_correct != nullptr && posixly_correct[0] != '\0';
}

std::string form_label(const OptionForm& form) {
    return form.long_name.empty() ? short_label(form) : long_label(form);
}

std::string form_spellings(const OptionForm& form) {
    if (form.letter == '\0') return long_label(form);
    if (form.long_name.empty()) return short_label(form);
    return short_label(form) + "/" + long_label(form);
}

FormScan scan_option_forms(std::span<const OptionForm> table, const std::vector<std::string>& args,
                           bool stop_at_first_operand) {
    FormScan result;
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
            const std::size_t row = find_long_name(table, name);
            if (row == table.size()) {
                if (name.empty()) {
                    throw RunFailure("ambiguous option " + arg +
                                     " (an empty name fits every long option)");
                }
                throw RunFailure("ambiguous or unknown option --" + std::string(name));
            }
            const OptionForm& form = table[row];
            if (!form.takes_value) {
                if (eq != std::string_view::npos) {
                    throw RunFailure("option " + form_label(form) + " takes no value");
                }
                result.options.push_back({row, {}});
            } else if (eq != std::string_view::npos) {
                result.options.push_back({row, std::string(body.substr(eq + 1))});
            } else {
                if (k + 1 >= n) missing_value(form_label(form));
                result.options.push_back({row, args[++k]});
            }
            continue;
        }

        if (arg.size() >= 2 && arg[0] == '-') {
            // A group of letters; a value-taking letter swallows the rest of
            // its argument, or else the next argument whatever it looks like.
            for (std::size_t pos = 1; pos < arg.size(); ++pos) {
                const std::size_t row = find_letter(table, arg[pos]);
                if (row == table.size()) {
                    throw RunFailure(std::string("unknown option -") + arg[pos]);
                }
                const OptionForm& form = table[row];
                if (!form.takes_value) {
                    result.options.push_back({row, {}});
                    continue;
                }
                if (pos + 1 < arg.size()) {
                    result.options.push_back({row, arg.substr(pos + 1)});
                } else {
                    if (k + 1 >= n) missing_value(short_label(form));
                    result.options.push_back({row, args[++k]});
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
