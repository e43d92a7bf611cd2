#include "data/column_select.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>

#include "base/error_text.h"
#include "run_failure.h"

namespace {

// Enough for any sensible pattern on a column name many times over; an
// expression with catastrophic backtracking stops here instead of hanging.
constexpr std::uint32_t match_step_limit = 1'000'000;
constexpr std::uint32_t match_depth_limit = 10'000;

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

// An expression in characters, not bytes; Unicode's classes for \w, \d and
// the like (a literal text has none, and PCRE2 takes no PCRE2_UCP with it).
Code compile(std::string_view text, std::uint32_t options, int& error_code,
             PCRE2_SIZE& error_offset) {
    const std::uint32_t classes = (options & PCRE2_LITERAL) != 0 ? 0 : PCRE2_UCP;
    return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                              PCRE2_UTF | classes | options, &error_code, &error_offset, nullptr));
}

// A second form of a pattern, for the report only; null when it does not
// compile (text that is no valid UTF-8).
Code compile_hint(std::string_view text, std::uint32_t options) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    return compile(text, options, error_code, error_offset);
}

// The characters that make a pattern more than its literal text.
constexpr std::string_view regex_characters = "\\^$.|?*+(){}";

bool is_bracket(char c) { return c == '[' || c == ']'; }

std::string quoted(std::string_view text, std::size_t limit = 200) {
    std::string result = "'";
    result += error_text(text, limit);
    result += '\'';
    return result;
}

}  // namespace

void list_name(ListedNames& list, std::string_view name) {
    if (list.shown.size() < listed_names_limit) {
        list.shown.push_back(error_text(name, listed_name_bytes));
    }
    ++list.count;
}

std::string literal_pattern(std::string_view text) {
    std::string pattern;
    pattern.reserve(text.size() + 8);
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '[') {
            pattern += "\\x5B";
        } else if (c == ']') {
            pattern += "\\x5D";
        } else if (c == ' ' && k > 0 && text[k - 1] == ',') {
            pattern += "\\x20";
        } else {
            if (regex_characters.find(c) != std::string_view::npos) pattern += '\\';
            pattern += c;
        }
    }
    return pattern;
}

// A name that would explain a miss, and the part of it that matched.
struct HintName {
    bool found = false;
    std::string name;
    std::string part;
};

struct ColumnMatcher::Pattern {
    std::string text;
    std::string quoted;  // "pattern '...': ", the start of its reports
    Code code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
    bool done = false;  // found its name, or failed
    std::size_t index = 0;
    std::string name;
    std::string failure;
    bool invalid = false;  // the expression does not compile

    // The report's hints, looked for among the names that do not match: the
    // expression ignoring case, and, for a pattern that holds
    // regular-expression characters, its text taken literally (with case,
    // then without); and a name with square brackets that matches once they
    // are taken out.
    Code caseless;
    Code literal;
    Code literal_caseless;
    Code unescaped;  // the text without its backslashes, literally
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> hint_match;
    HintName caseless_name;
    HintName literal_name;
    HintName literal_caseless_name;
    HintName bracket_name;
    bool hints_complete() const {
        return (!caseless || caseless_name.found) && (!literal || literal_name.found) &&
               (!literal_caseless || literal_caseless_name.found) && bracket_name.found;
    }
};

namespace {

// Whether `code` matches `subject`; the matched part into `part`. A match
// that runs into the step limit counts as none: it only decides a hint.
bool hint_matches(const ColumnMatcher::Pattern& pattern, const Code& code, std::string_view subject,
                  std::string* part = nullptr) {
    if (!code) return false;
    const int rc =
        pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                    pattern.hint_match.get(), pattern.context.get());
    if (rc < 0) return false;
    if (part != nullptr) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(pattern.hint_match.get());
        if (ovector[0] <= ovector[1] && ovector[1] <= subject.size()) {
            part->assign(subject.substr(ovector[0], ovector[1] - ovector[0]));
        }
    }
    return true;
}

void note(HintName& hint, std::string_view name, std::string part = {}) {
    hint.found = true;
    hint.name.assign(name);
    hint.part = std::move(part);
}

// Looks for the hints in a name that the pattern does not match.
void look_for_hints(ColumnMatcher::Pattern& pattern, std::string_view name) {
    // A short pattern is found ignoring case in the event numbers' name more
    // often than not, and that column is never the parameter meant.
    if (!pattern.caseless_name.found && name != event_number_name &&
        hint_matches(pattern, pattern.caseless, name)) {
        note(pattern.caseless_name, name);
    }
    std::string part;
    if (!pattern.literal_name.found && hint_matches(pattern, pattern.literal, name, &part)) {
        note(pattern.literal_name, name, std::move(part));
    }
    if (!pattern.literal_caseless_name.found &&
        hint_matches(pattern, pattern.literal_caseless, name, &part)) {
        note(pattern.literal_caseless_name, name, std::move(part));
    }
    if (!pattern.bracket_name.found &&
        std::find_if(name.begin(), name.end(), is_bracket) != name.end()) {
        std::string bare;
        for (char c : name) {
            if (!is_bracket(c)) bare.push_back(c);
        }
        const Code& whole = pattern.code ? pattern.code : pattern.literal;
        if (hint_matches(pattern, whole, bare) || hint_matches(pattern, pattern.unescaped, bare)) {
            note(pattern.bracket_name, name);
        }
    }
}

// The hints that the names gave a pattern that found none, each a clause of
// its report.
std::vector<std::string> hint_clauses(const ColumnMatcher::Pattern& pattern) {
    std::vector<std::string> clauses;
    const std::string& text = pattern.text;
    const std::string separated = "patterns are separated by a comma and one space";
    if (text.find(',') != std::string::npos) {
        std::vector<std::string_view> pieces;
        std::string_view rest = text;
        for (;;) {
            const std::size_t comma = rest.find(',');
            std::string_view piece = rest.substr(0, comma);
            while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
            if (!piece.empty()) pieces.push_back(piece);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        std::string clause = "it holds a comma: " + separated;
        if (pieces.size() >= 2) {
            std::string list;
            for (std::string_view piece : pieces) {
                if (!list.empty()) list += ", ";
                list += piece;
            }
            clause += " (" + quoted(list) + ")";
        }
        clauses.push_back(std::move(clause));
    } else if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
        const bool begins = text.front() == ' ';
        const bool ends = text.back() == ' ';
        clauses.push_back(std::string("it ") +
                          (begins && ends ? "begins and ends"
                           : begins       ? "begins"
                                          : "ends") +
                          " with a space: " + separated);
    }

    const HintName* literal = pattern.literal_name.found            ? &pattern.literal_name
                              : pattern.literal_caseless_name.found ? &pattern.literal_caseless_name
                                                                    : nullptr;
    if (literal != nullptr) {
        std::string characters;
        std::size_t count = 0;
        for (char c : regex_characters) {
            if (text.find(c) == std::string::npos) continue;
            if (!characters.empty()) characters += ' ';
            characters += c;
            ++count;
        }
        clauses.push_back(std::string("taken literally") +
                          (literal == &pattern.literal_caseless_name ? " and ignoring case" : "") +
                          " it is part of " + quoted(literal->name) + ", but " + characters +
                          (count == 1 ? " is a regular-expression character"
                                      : " are regular-expression characters") +
                          ": write " + quoted(literal_pattern(literal->part)));
    } else if (pattern.caseless_name.found) {
        clauses.push_back(quoted(pattern.caseless_name.name) + " would match ignoring case");
    }
    if (pattern.bracket_name.found) {
        clauses.push_back(quoted(pattern.bracket_name.name) +
                          " would match but for its square brackets, which the --selectedParams "
                          "list cannot hold: write them as \\x5B and \\x5D (" +
                          quoted(literal_pattern(pattern.bracket_name.name)) + ")");
    }
    return clauses;
}

// "the 13 columns are 'A', 'B', ..." for the report of a miss.
std::string listing(const ListedNames& list, std::string_view one, std::string_view many) {
    if (list.count == 0) return "there are no " + std::string(many);
    if (list.count == 1) return "the only " + std::string(one) + " is '" + list.shown[0] + "'";
    std::string text = "the " + std::to_string(list.count) + " " + std::string(many) + " are ";
    for (std::size_t k = 0; k < list.shown.size(); ++k) {
        text += (k == 0 ? "'" : ", '") + list.shown[k] + "'";
    }
    if (list.count > list.shown.size()) {
        text += " and " + std::to_string(list.count - list.shown.size()) + " more";
    }
    return text;
}

struct ListedSearch {
    const ListedNames* list;
    std::string_view one;
    std::string_view many;
};

std::string miss_report(const ColumnMatcher::Pattern& pattern, std::string_view what,
                        const std::vector<ListedSearch>& lists) {
    std::string report =
        "pattern '" + error_text(pattern.text) + "' matches no " + std::string(what);
    for (const std::string& clause : hint_clauses(pattern)) report += "; " + clause;
    for (const ListedSearch& search : lists) {
        report += "; " + listing(*search.list, search.one, search.many);
    }
    return report;
}

// An invalid pattern's report, with what the names tell about it.
std::string invalid_report(const ColumnMatcher::Pattern& pattern) {
    std::string report = pattern.failure;
    for (const std::string& clause : hint_clauses(pattern)) report += "; " + clause;
    return report;
}

}  // namespace

ColumnMatcher::ColumnMatcher() = default;
ColumnMatcher::~ColumnMatcher() = default;
ColumnMatcher::ColumnMatcher(ColumnMatcher&&) noexcept = default;
ColumnMatcher& ColumnMatcher::operator=(ColumnMatcher&&) noexcept = default;

ColumnMatcher start_matching(const std::vector<std::string>& patterns) {
    ColumnMatcher matcher;
    for (const std::string& text : patterns) {
        auto pattern = std::make_unique<ColumnMatcher::Pattern>();
        pattern->text = text;
        pattern->quoted = "pattern '" + error_text(text) + "': ";
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        pattern->code = compile(text, 0, error_code, error_offset);
        pattern->context.reset(pcre2_match_context_create(nullptr));
        pattern->hint_match.reset(pcre2_match_data_create(1, nullptr));
        if (!pattern->context || !pattern->hint_match) throw std::bad_alloc();
        pcre2_set_match_limit(pattern->context.get(), match_step_limit);
        pcre2_set_depth_limit(pattern->context.get(), match_depth_limit);
        if (text.find_first_of(regex_characters) != std::string::npos) {
            pattern->literal = compile_hint(text, PCRE2_LITERAL);
            pattern->literal_caseless = compile_hint(text, PCRE2_LITERAL | PCRE2_CASELESS);
        }
        if (text.find('\\') != std::string::npos) {
            std::string bare;
            for (char c : text) {
                if (c != '\\') bare.push_back(c);
            }
            pattern->unescaped = compile_hint(bare, PCRE2_LITERAL);
        }
        if (!pattern->code) {
            pattern->done = true;
            pattern->invalid = true;
            pattern->failure = pattern->quoted +
                               "invalid regular expression: " + pcre2_message(error_code) +
                               " at offset " + std::to_string(error_offset);
        } else {
            pattern->caseless = compile_hint(text, PCRE2_CASELESS);
            pattern->match.reset(
                pcre2_match_data_create_from_pattern(pattern->code.get(), nullptr));
            if (!pattern->match) throw std::bad_alloc();
        }
        ++matcher.searching;
        matcher.patterns.push_back(std::move(pattern));
    }
    return matcher;
}

void offer_column_name(ColumnMatcher& matcher, std::string_view name) {
    const std::size_t index = matcher.names_seen++;
    if (!matcher.event_num_found && name == event_number_name) {
        matcher.event_num_found = true;
        matcher.event_num_index = index;
    }
    list_name(matcher.listed, name);
    if (matcher.searching == 0) return;
    for (const auto& pattern : matcher.patterns) {
        if (pattern->invalid) {
            // No name can match; only the hints are still of use.
            if (pattern->hints_complete()) continue;
            look_for_hints(*pattern, name);
            if (pattern->hints_complete()) --matcher.searching;
            continue;
        }
        if (pattern->done) continue;
        const int rc = pcre2_match(pattern->code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()),
                                   name.size(), 0, 0, pattern->match.get(), pattern->context.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            look_for_hints(*pattern, name);
            continue;
        }
        pattern->done = true;
        --matcher.searching;
        if (rc >= 0 && name.size() > max_column_name_bytes) {
            pattern->failure = pattern->quoted + "the column it matches (column " +
                               std::to_string(index + 1) + ") has a name of more than " +
                               std::to_string(max_column_name_bytes) +
                               " bytes, longer than any column name: '" + error_text(name) +
                               "'; is the header line cut short or joined to other text?";
        } else if (rc >= 0) {
            pattern->index = index;
            pattern->name.assign(name);
        } else if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                   rc == PCRE2_ERROR_HEAPLIMIT) {
            pattern->failure = pattern->quoted + "matching column name '" + error_text(name) +
                               "' took too many steps (the expression backtracks too much)";
        } else {
            pattern->failure = pattern->quoted + "matching column name '" + error_text(name) +
                               "' failed: " + pcre2_message(rc);
        }
    }
}

ColumnSelection finish_matching(ColumnMatcher& matcher, const std::string& path) {
    ColumnSelection selection;
    if (!matcher.event_num_found) {
        selection.failure = path + ": no column is named " + event_number_name;
        return selection;
    }
    selection.event_num_index = matcher.event_num_index;
    selection.feature_indices.reserve(matcher.patterns.size());
    for (const auto& pattern : matcher.patterns) {
        if (pattern->invalid) {
            selection.failure = invalid_report(*pattern);
            return selection;
        }
        if (!pattern->failure.empty()) {
            selection.failure = pattern->failure;
            return selection;
        }
        if (!pattern->done) {
            selection.failure =
                miss_report(*pattern, "column", {{&matcher.listed, "column", "columns"}});
            return selection;
        }
        selection.feature_indices.push_back(pattern->index);
        selection.feature_names.push_back(pattern->name);
    }
    return selection;
}

ColumnSelection select_columns(const std::vector<std::string>& names,
                               const std::vector<std::string>& patterns, const std::string& path) {
    ColumnMatcher matcher = start_matching(patterns);
    for (const std::string& name : names) offer_column_name(matcher, name);
    return finish_matching(matcher, path);
}

std::optional<std::size_t> search_names(const std::vector<std::string>& names,
                                        const std::string& pattern) {
    ColumnMatcher matcher = start_matching({pattern});
    for (const std::string& name : names) {
        if (matcher.searching == 0) break;
        offer_column_name(matcher, name);
    }
    const ColumnMatcher::Pattern& found = *matcher.patterns.front();
    if (found.invalid) throw RunFailure(invalid_report(found));
    if (!found.failure.empty()) throw RunFailure(found.failure);
    if (!found.done) return std::nullopt;
    return found.index;
}

std::string no_match_report(const std::string& pattern, std::string_view what,
                            const std::vector<SearchedNames>& lists) {
    ColumnMatcher matcher = start_matching({pattern});
    std::vector<ListedNames> listed(lists.size());
    std::vector<ListedSearch> searches;
    for (std::size_t k = 0; k < lists.size(); ++k) {
        for (const std::string& name : *lists[k].names) {
            offer_column_name(matcher, name);
            list_name(listed[k], name);
        }
        searches.push_back({&listed[k], lists[k].one, lists[k].many});
    }
    return miss_report(*matcher.patterns.front(), what, searches);
}

Column numbered_events(std::size_t events) {
    Column column;
    column.name = event_number_name;
    column.type = ColumnType::integer;
    column.integers.resize(events);
    for (std::size_t i = 0; i < events; ++i) column.integers[i] = static_cast<std::int64_t>(i + 1);
    return column;
}
