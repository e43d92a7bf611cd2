#include "cli/option_grammar.h"

#include <algorithm>
#include <utility>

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

// The rows whose long name begins with `name`, in row order; the exact name
// alone when there is one.
std::vector<std::size_t> long_names_from(std::span<const OptionForm> table, std::string_view name) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < table.size(); ++row) {
        const std::string_view long_name = table[row].long_name;
        if (long_name.empty()) continue;
        if (long_name == name) return {row};
        if (long_name.starts_with(name)) rows.push_back(row);
    }
    return rows;
}

// An exact long name wins; otherwise the name must be a prefix of exactly one
// long name. An empty name is a prefix of all of them and so fits none.
// table.size() when nothing fits.
std::size_t find_long_name(std::span<const OptionForm> table, std::string_view name) {
    const std::vector<std::size_t> rows = long_names_from(table, name);
    return rows.size() == 1 ? rows.front() : table.size();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The fewest single-character insertions, deletions, substitutions and swaps
// of neighbours that turn `typed` into a beginning of `name` (which may be
// all of it), upper and lower case alike: 0 for "--SELECTED" against
// "selectedParams", 1 for "--selectedParms". Long names are shortened on
// the command line, so a mistyped short form is as near as a mistyped whole.
std::size_t distance_to_prefix(std::string_view typed, std::string_view name) {
    const std::size_t m = name.size();
    // Rows i-2, i-1 and i of the table over `typed`'s first i characters and
    // `name`'s first j.
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= typed.size(); ++i) {
        current[0] = i;
        const char t = lower(typed[i - 1]);
        for (std::size_t j = 1; j <= m; ++j) {
            const char n = lower(name[j - 1]);
            std::size_t best = std::min(previous[j] + 1, current[j - 1] + 1);
            best = std::min(best, previous[j - 1] + (t == n ? 0 : 1));
            if (i > 1 && j > 1 && t == lower(name[j - 2]) && lower(typed[i - 2]) == n) {
                best = std::min(best, before[j - 2] + 1);
            }
            current[j] = best;
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}

// How far a name of `length` characters may be from a long name for that to
// be suggested: about one slip in five characters, and nothing but case in a
// name of three or fewer, where one slip turns any letter into any option.
std::size_t suggestion_reach(std::size_t length) {
    if (length <= 3) return 0;
    return std::clamp<std::size_t>(length / 5, 1, 3);
}

// The long options nearest to `typed` within reach, in row order.
std::vector<std::size_t> nearest_long_names(std::span<const OptionForm> table,
                                            std::string_view typed) {
    std::vector<std::size_t> rows;
    std::size_t best = suggestion_reach(typed.size());
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (table[row].long_name.empty()) continue;
        const std::size_t d = distance_to_prefix(typed, table[row].long_name);
        if (d > best) continue;
        if (d < best || rows.empty()) {
            best = d;
            rows.clear();
        }
        rows.push_back(row);
    }
    return rows;
}

// "--a", "--a or --b", "--a, --b or --c".
std::string alternatives(std::span<const OptionForm> table, const std::vector<std::size_t>& rows) {
    std::string text;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) text += k + 1 == rows.size() ? " or " : ", ";
        text += "--" + std::string(table[rows[k]].long_name);
    }
    return text;
}

// What follows the report of a long name that fits no option or several:
// the options it begins, or the nearest ones; empty when none is near.
std::string long_name_hint(std::span<const OptionForm> table, std::string_view name) {
    const std::vector<std::size_t> begun = long_names_from(table, name);
    if (begun.size() > 1) return ": it could be " + alternatives(table, begun);
    const std::vector<std::size_t> nearest = nearest_long_names(table, name);
    if (nearest.empty()) return {};
    return ": did you mean " + alternatives(table, nearest) + "?";
}

// What follows the report of an unknown letter in `arg`: the long option that
// `arg` would be with two dashes, or those it is nearest to.
std::string letter_hint(std::span<const OptionForm> table, std::string_view arg) {
    const std::string_view name = arg.substr(1, arg.find('=') - 1);
    if (name.empty()) return {};
    std::vector<std::size_t> rows = long_names_from(table, name);
    if (rows.empty()) rows = nearest_long_names(table, name);
    if (rows.empty()) return {};
    return ": did you mean " + alternatives(table, rows) + "?";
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
                throw RunFailure("ambiguous or unknown option --" + std::string(name) +
                                 long_name_hint(table, name));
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
                    throw RunFailure(std::string("unknown option -") + arg[pos] +
                                     letter_hint(table, arg));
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
