// Choosing columns by name: the EventNumberDP column by its exact name, and
// one parameter column per pattern by a regular-expression search (PCRE2,
// characters not bytes, case-sensitive) over the column names in file order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ColumnSelection {
    std::size_t event_num_index = 0;
    std::vector<std::size_t> feature_indices;  // one per pattern, pattern order
    // Empty when everything was found; otherwise the report of the first
    // failure (no EventNumberDP column, then the patterns in order), and the
    // indices after it are not filled.
    std::string failure;
};

// The name every input must have for its event numbers.
inline constexpr const char* event_number_name = "EventNumberDP";

// The first name that contains a match of a pattern, searched in file order.
struct PatternMatch {
    std::size_t index = 0;
    // Empty when a name matched; otherwise the report, naming the pattern: it
    // is not a valid expression, no name matches, or matching exceeded the
    // step limit (a pathological expression must not hang the run).
    std::string failure;
    // True when the failure is only that no name matches.
    bool matched_nothing = false;
};

PatternMatch first_match(const std::vector<std::string>& names, const std::string& pattern);

// Index of the first name that contains a match of `pattern`, or nullopt when
// none does. Throws RunFailure naming the pattern when it is not a valid
// expression or when matching exceeds the step limit.
std::optional<std::size_t> search_names(const std::vector<std::string>& names,
                                        const std::string& pattern);

// Resolves EventNumberDP (the first column named exactly so), then every
// pattern in order, stopping at the first failure. `path` names the file in
// the report of a missing EventNumberDP column.
ColumnSelection select_columns(const std::vector<std::string>& names,
                               const std::vector<std::string>& patterns,
                               const std::string& path);
