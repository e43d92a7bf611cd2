#include "data/column_select.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <new>
#include <utility>

#include "data/report_text.h"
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

}  // namespace

PatternMatch first_match(const std::vector<std::string>& names, const std::string& pattern) {
    const std::string quoted = "pattern '" + report_text(pattern) + "': ";
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr));
    if (!code) {
        return {0, quoted + "invalid regular expression: " + pcre2_message(error_code) +
                       " at offset " + std::to_string(error_offset)};
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
        pcre2_match_context_create(nullptr));
    if (!match || !context) throw std::bad_alloc();
    pcre2_set_match_limit(context.get(), match_step_limit);
    pcre2_set_depth_limit(context.get(), match_depth_limit);

    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(),
                             0, 0, match.get(), context.get());
        if (rc >= 0) return {i, {}};
        if (rc == PCRE2_ERROR_NOMATCH) continue;
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
            rc == PCRE2_ERROR_HEAPLIMIT) {
            return {0, quoted + "matching column name '" + report_text(name) +
                           "' took too many steps (the expression backtracks too much)"};
        }
        return {0, quoted + "matching column name '" + report_text(name) +
                       "' failed: " + pcre2_message(rc)};
    }
    return {0, quoted + "no column name matches", true};
}

std::optional<std::size_t> search_names(const std::vector<std::string>& names,
                                        const std::string& pattern) {
    PatternMatch match = first_match(names, pattern);
    if (match.failure.empty()) return match.index;
    if (match.matched_nothing) return std::nullopt;
    throw RunFailure(std::move(match.failure));
}

ColumnSelection select_columns(const std::vector<std::string>& names,
                               const std::vector<std::string>& patterns,
                               const std::string& path) {
    ColumnSelection selection;
    std::size_t i = 0;
    while (i < names.size() && names[i] != event_number_name) ++i;
    if (i == names.size()) {
        selection.failure = path + ": no column is named " + event_number_name;
        return selection;
    }
    selection.event_num_index = i;
    selection.feature_indices.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        PatternMatch match = first_match(names, pattern);
        if (!match.failure.empty()) {
            selection.failure = std::move(match.failure);
            return selection;
        }
        selection.feature_indices.push_back(match.index);
    }
    return selection;
}
