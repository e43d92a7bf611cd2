// Choosing columns by name: the EventNumberDP column by its exact name, and
// one parameter column per pattern by a regular-expression search (PCRE2,
// characters not bytes, case-sensitive) over the column names in file order.
// The names are matched as they stream past, so that a header of any length
// needs no more than the names chosen.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The patterns, compiled, and what each has found among the names offered
// so far: the first name that contains a match, or the failure that ends
// its search (an invalid expression, or matching that exceeds the step limit
// so that a pathological expression cannot hang the run).
struct ColumnMatcher {
    struct Pattern;
    std::vector<std::unique_ptr<Pattern>> patterns;
    std::size_t searching = 0;  // patterns that have not found their name yet
    std::size_t names_seen = 0;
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
                               const std::vector<std::string>& patterns,
                               const std::string& path);

// Index of the first name that contains a match of `pattern`, searched in
// `names` order, or nullopt when none does. Throws RunFailure naming the
// pattern when it is not a valid expression or when matching exceeds the step
// limit.
std::optional<std::size_t> search_names(const std::vector<std::string>& names,
                                        const std::string& pattern);
