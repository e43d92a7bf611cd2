#include "data/column_select.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>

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

}  // namespace

struct ColumnMatcher::Pattern {
    std::string quoted;  // "pattern '...': ", the start of its reports
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
    bool done = false;  // found its name, or failed
    std::size_t index = 0;
    std::string name;
    std::string failure;
};

ColumnMatcher::ColumnMatcher() = default;
ColumnMatcher::~ColumnMatcher() = default;
ColumnMatcher::ColumnMatcher(ColumnMatcher&&) noexcept = default;
ColumnMatcher& ColumnMatcher::operator=(ColumnMatcher&&) noexcept = default;

ColumnMatcher start_matching(const std::vector<std::string>& patterns) {
    ColumnMatcher matcher;
    for (const std::string& text : patterns) {
        auto pattern = std::make_unique<ColumnMatcher::Pattern>();
        pattern->quoted = "pattern '" + error_text(text) + "': ";
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        pattern->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                          PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset,
                                          nullptr));
        if (!pattern->code) {
            pattern->done = true;
            pattern->failure = pattern->quoted + "invalid regular expression: " +
                               pcre2_message(error_code) + " at offset " +
                               std::to_string(error_offset);
        } else {
            pattern->match.reset(pcre2_match_data_create_from_pattern(pattern->code.get(), nullptr));
            pattern->context.reset(pcre2_match_context_create(nullptr));
            if (!pattern->match || !pattern->context) throw std::bad_alloc();
            pcre2_set_match_limit(pattern->context.get(), match_step_limit);
            pcre2_set_depth_limit(pattern->context.get(), match_depth_limit);
            ++matcher.searching;
        }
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
    if (matcher.searching == 0) return;
    for (const auto& pattern : matcher.patterns) {
        if (pattern->done) continue;
        const int rc = pcre2_match(pattern->code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()),
                                   name.size(), 0, 0, pattern->match.get(), pattern->context.get());
        if (rc == PCRE2_ERROR_NOMATCH) continue;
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
        if (!pattern->failure.empty()) {
            selection.failure = pattern->failure;
            return selection;
        }
        if (!pattern->done) {
            selection.failure = pattern->quoted + "no column name matches";
            return selection;
        }
        selection.feature_indices.push_back(pattern->index);
        selection.feature_names.push_back(pattern->name);
    }
    return selection;
}

ColumnSelection select_columns(const std::vector<std::string>& names,
                               const std::vector<std::string>& patterns,
                               const std::string& path) {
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
    if (!found.failure.empty()) throw RunFailure(found.failure);
    if (!found.done) return std::nullopt;
    return found.index;
}
