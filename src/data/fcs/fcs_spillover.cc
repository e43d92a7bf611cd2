#include "data/fcs/fcs_spillover.h"

#include <cmath>
#include <string_view>

#include "data/cell_value.h"

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split_commas(std::string_view value) {
    std::vector<std::string_view> items;
    while (true) {
        const std::size_t comma = value.find(',');
        items.push_back(value.substr(0, comma));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return items;
}

[[noreturn]] void matrix_failure(const FcsKeyword& keyword, const std::string& path,
                                 const std::string& what) {
    keyword_failure(keyword, path, "the spillover matrix " + what + uncompensated_hint);
}

std::optional<std::size_t> parameter_named(std::string_view name,
                                           const std::vector<FcsParameter>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].name == name) return i;
    }
    const std::string_view bare = trimmed(name);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (trimmed(params[i].name) == bare) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FcsSpillover> read_spillover(const FcsText& text,
                                           const std::vector<FcsParameter>& params,
                                           const std::string& path) {
    std::optional<FcsKeyword> keyword;
    for (const char* name : spillover_keywords) {
        keyword = find_keyword(text, name, path);
        if (keyword) break;
    }
    if (!keyword) return std::nullopt;
    check_exact(*keyword, path);

    const std::vector<std::string_view> items = split_commas(keyword->value);
    const CellValue count = classify_cell(items[0]);
    if (count.kind != CellKind::integer || count.integer < 0) {
        matrix_failure(*keyword, path,
                       "begins with " + quoted_value(items[0]) +
                           ", not with the number of parameters it lists");
    }
    const std::size_t n = static_cast<std::size_t>(count.integer);
    if (n == 0) return std::nullopt;
    // n names and n * n values after the count; n is bounded by the fields
    // present before anything is sized by it.
    const std::size_t fields = items.size() - 1;
    if (n > fields || (fields - n) / n != n || (fields - n) % n != 0) {
        const std::size_t names = n < fields ? n : fields;
        const std::size_t values = fields - names;
        std::string what = "lists " + std::to_string(n) + " parameters, so it needs " +
                           std::to_string(n) + " names and " +
                           (n <= 1'000'000 ? std::to_string(n * n) : std::string("n x n")) +
                           " values, but holds " + std::to_string(names) + " names and ";
        what += values == 0 ? std::string("no values") : std::to_string(values) + " values";
        matrix_failure(*keyword, path, what);
    }

    FcsSpillover matrix;
    matrix.keyword = *keyword;
    matrix.params.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view name = items[1 + i];
        const std::optional<std::size_t> param = parameter_named(name, params);
        if (!param) {
            matrix_failure(*keyword, path,
                           "names parameter " + quoted_value(name) +
                               ", which the file does not have (no $PnN is that name)");
        }
        for (std::size_t earlier : matrix.params) {
            if (earlier == *param) {
                matrix_failure(*keyword, path, "names parameter " + quoted_value(name) + " twice");
            }
        }
        matrix.params.push_back(*param);
    }
    matrix.values.reserve(n * n);
    for (std::size_t k = 0; k < n * n; ++k) {
        const std::string_view item = items[1 + n + k];
        const CellValue v = classify_cell(item);
        if ((v.kind != CellKind::integer && v.kind != CellKind::floating) ||
            !std::isfinite(v.floating)) {
            matrix_failure(*keyword, path,
                           "holds " + quoted_value(item) + " in row " + std::to_string(k / n + 1) +
                               ", column " + std::to_string(k % n + 1) + ", which is not a number");
        }
        matrix.values.push_back(v.floating);
    }
    return matrix;
}
