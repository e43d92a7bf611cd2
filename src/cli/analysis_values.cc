#include "cli/analysis_values.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/error_text.h"
#include "cli/selected_params.h"
#include "run_failure.h"

namespace {

[[noreturn]] void refuse(std::string_view option, std::string_view value, std::string_view what) {
    throw RunFailure("option " + std::string(option) + ": \"" + error_text(value) + "\" is not " +
                     std::string(what));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional fraction and exponent: "5", "0.5", ".5", "5.", "2e3".
bool is_plain_decimal(std::string_view text) {
    std::size_t k = 0;
    std::size_t digits = 0;
    while (k < text.size() && is_digit(text[k])) ++k, ++digits;
    if (k < text.size() && text[k] == '.') {
        ++k;
        while (k < text.size() && is_digit(text[k])) ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        std::size_t exponent_digits = 0;
        while (k < text.size() && is_digit(text[k])) ++k, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return k == text.size();
}

}  // namespace

std::size_t parse_min_cluster_size(std::string_view value, std::string_view option) {
    constexpr std::string_view what =
        "a whole number of 2 or more (the minimum cluster size; at most the number of events "
        "that can be clustered)";
    std::size_t size = 0;
    bool valid = !value.empty();
    for (char c : value) {
        if (!is_digit(c)) {
            valid = false;
            break;
        }
        size = size * 10 + static_cast<std::size_t>(c - '0');
        if (size > max_min_cluster_size) {
            valid = false;
            break;
        }
    }
    if (!valid || size < 2) refuse(option, value, what);
    return size;
}

double parse_cofactor(std::string_view value, std::string_view option) {
    constexpr std::string_view what =
        "a number above 0 (the cofactor C of arcsinh(x / C): 5 for mass cytometry, about 150 "
        "for fluorescence)";
    if (!is_plain_decimal(value)) refuse(option, value, what);
    // The program runs in the C locale, so the point is the decimal separator.
    const std::string text(value);
    const double cofactor = std::strtod(text.c_str(), nullptr);
    if (!(cofactor > 0.0) || !std::isfinite(cofactor)) refuse(option, value, what);
    return cofactor;
}

std::string name_pattern(std::string_view value, std::string_view option) {
    const std::string quoted = "option " + std::string(option) + ": \"" + error_text(value) + "\"";
    std::vector<std::string> patterns = split_selected_params(value);
    if (patterns.size() != 1) {
        throw RunFailure(quoted +
                         " names more than one column; give the one pattern of the DNA "
                         "stain's height or width column");
    }
    const std::string& pattern = patterns.front();
    if (pattern.empty()) {
        throw RunFailure(quoted + " holds no pattern; name the column, e.g. DAPI-H");
    }
    // Compiled as the readers compile every name pattern (data/column_select.cc).
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
    if (code != nullptr) {
        pcre2_code_free(code);
        return pattern;
    }
    PCRE2_UCHAR message[256];
    const int length = pcre2_get_error_message(error_code, message, sizeof message);
    const std::string reason = length < 0 ? "error " + std::to_string(error_code)
                                          : std::string(reinterpret_cast<const char*>(message),
                                                        static_cast<std::size_t>(length));
    const std::string read_as =
        pattern == value ? std::string() : " (read as \"" + error_text(pattern) + "\")";
    throw RunFailure(quoted + read_as + " is not a valid regular expression: " + reason +
                     " at offset " + std::to_string(error_offset));
}
