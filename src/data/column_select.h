// Choosing columns by name: the EventNumberDP column by its exact name, and
// one parameter column per pattern by a regular-expression search (PCRE2,
// characters not bytes, case-sensitive) over the column names in file order.
// The names are matched as they stream past, so that a header of any length
// needs no more than the names chosen and the few that a failure report
// lists. A pattern that matches no name is reported with what the names tell
// about the likely mistake (a name it matches ignoring case, one that holds
// it literally) and the names themselves; that report is written here for
// every reader.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "column.h"

struct ColumnSelection {
    std::size_t event_num_index = 0;
    std::vector<std::size_t> feature_indices;  // one per pattern, pattern order
    std::vector<std::string> feature_names;    // the names at those indices
    // Empty when everything was found; otherwise the report of the first
    // failure (no EventNumberDP column, then the patterns in order), and the
    // indices after it are not filled.
    std::string failure;
};

// The longest column name a pattern may choose: the chosen names are kept
// and written in reports, so a name of megabytes (a header run together
// with other text) would be held several times over.
inline constexpr std::size_t max_column_name_bytes = 1024;

// The name every input must have for its event numbers.
inline constexpr const char* event_number_name = "EventNumberDP";

// The event-number column of events that carry none (an FCS file, an array
// in memory): 1 to `events`, in their order.
Column numbered_events(std::size_t events);

// A report lists at most this many names of a list, each cut short.
inline constexpr std::size_t listed_names_limit = 40;
inline constexpr std::size_t listed_name_bytes = 48;

// The names of one list as a failure report shows them: the first
// `listed_names_limit`, made fit for one line, and how many there are.
struct ListedNames {
    std::vector<std::string> shown;
    std::size_t count = 0;
};

void list_name(ListedNames& list, std::string_view name);

// The patterns, compiled, and what each has found among the names offered
// so far: the first name that contains a match, or the failure that ends
// its search (an invalid expression, or matching that exceeds the step limit
// so that a pathological expression cannot hang the run), and the names
// that would explain a miss.
struct ColumnMatcher {
    struct Pattern;
    std::vector<std::unique_ptr<Pattern>> patterns;
    // Patterns that still look at the names offered: those that have not
    // found their name yet, and invalid ones still looking for a name that
    // explains what went wrong.
    std::size_t searching = 0;
    std::size_t names_seen = 0;
    ListedNames listed;
    bool event_num_found = false;
    std::size_t event_num_index = 0;

    ColumnMatcher();
    ~ColumnMatcher();
    ColumnMatcher(ColumnMatcher&&) noexcept;
    ColumnMatcher& operator=(ColumnMatcher&&) noexcept;
};

// Compiles `patterns` (an invalid one is kept as its failure).
ColumnMatcher start_matching(const std::vector<std::string>& patterns);

// The next column name in file order.
void offer_column_name(ColumnMatcher& matcher, std::string_view name);

// Resolves EventNumberDP (the first column named exactly so), then every
// pattern in order, stopping at the first failure. `path` names the file in
// the report of a missing EventNumberDP column.
ColumnSelection finish_matching(ColumnMatcher& matcher, const std::string& path);

// All of the above over `names`.
ColumnSelection select_columns(const std::vector<std::string>& names,
                               const std::vector<std::string>& patterns, const std::string& path);

// Index of the first name that contains a match of `pattern`, searched in
// `names` order, or nullopt when none does. Throws RunFailure naming the
// pattern when it is not a valid expression or when matching exceeds the step
// limit.
std::optional<std::size_t> search_names(const std::vector<std::string>& names,
                                        const std::string& pattern);

// One list of names that a pattern was searched in, for its report.
struct SearchedNames {
    std::string_view one;   // "column", "short name ($PnN)"
    std::string_view many;  // "columns", "short names ($PnN)"
    const std::vector<std::string>* names = nullptr;
};

// The one-line report of `pattern` matching no name of `lists`:
// "pattern 'P' matches no WHAT", then what the names tell about the mistake
// (a name that it matches ignoring case; a name that holds it taken
// literally, when regular-expression characters stand in the way; a name
// that it matches but for square brackets, which the selection list cannot
// hold; a comma or a space at either end, where the list was not separated
// by a comma and one space), then each list's names.
std::string no_match_report(const std::string& pattern, std::string_view what,
                            const std::vector<SearchedNames>& lists);

// `text` as a pattern that matches it literally and that the selection list
// passes on unchanged: regular-expression characters escaped, square brackets
// as \x5B and \x5D, a space after a comma as \x20.
std::string literal_pattern(std::string_view text);
