#include "data/cell_value.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

// Correctly rounded double of a number already checked against the grammar
// (no leading '+'). Values beyond the double range become infinite, values
// below its smallest subnormal become zero, each with the number's sign.
double parse_double(std::string_view text) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double value = 0.0;
    auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec == std::errc() && ptr == text.data() + text.size()) return value;
#endif
    // Without floating from_chars, and for the out-of-range cases, strtod.
    return cell_value_detail::parse_double_portable(text);
}

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

namespace cell_value_detail {

double parse_double_portable(std::string_view text) {
    // The program never changes the C locale, so the decimal point is '.'.
    std::array<char, 64> small;
    std::string large;
    const char* z;
    if (text.size() < small.size()) {
        text.copy(small.data(), text.size());
        small[text.size()] = '\0';
        z = small.data();
    } else {
        large.assign(text);
        z = large.c_str();
    }
    return std::strtod(z, nullptr);
}

bool parses_with_from_chars() {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return true;
#else
    return false;
#endif
}

}  // namespace cell_value_detail

bool is_missing_spelling(std::string_view c) {
    switch (c.size()) {
        case 0: return true;
        case 2: return c == "NA";
        case 3: return c == "N/A" || c == "n/a" || c == "NaN" || c == "nan" || c == "#NA";
        case 4:
            return c == "-NaN" || c == "-nan" || c == "NULL" || c == "null" || c == "None" ||
                   c == "<NA>" || c == "#N/A";
        case 6: return c == "1.#IND";
        case 7: return c == "-1.#IND" || c == "1.#QNAN";
        case 8: return c == "#N/A N/A" || c == "-1.#QNAN";
        default: return false;
    }
}

CellValue classify_cell(std::string_view cell) {
    CellValue v;
    const char* p = cell.data();
    const char* end = p + cell.size();
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // One pass over the digits gathers the mantissa m (exact while there are
    // at most 19 digits) and the decimal exponent.
    const char* const digits = p;
    std::uint64_t m = 0;
    while (p < end && is_digit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const std::size_t int_digits = static_cast<std::size_t>(p - digits);

    if (p == end && int_digits > 0) {
        // A whole number. With up to 19 significant digits it fits 64 unsigned bits.
        if (int_digits > 19) {
            const char* d = digits;
            while (d < end - 1 && *d == '0') ++d;
            m = 0;
            if (end - d <= 19) {
                for (; d < end; ++d) m = m * 10 + static_cast<std::uint64_t>(*d - '0');
            } else {
                m = ~std::uint64_t{0};
            }
        }
        constexpr std::uint64_t max_positive = std::numeric_limits<std::int64_t>::max();
        if (m <= max_positive + (negative ? 1u : 0u)) {
            v.kind = CellKind::integer;
            v.integer = negative ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m);
            v.floating = negative ? -static_cast<double>(m) : static_cast<double>(m);
            return v;
        }
        // Beyond 64 bits: a floating-point number, correctly rounded from the text.
        v.kind = CellKind::floating;
        double magnitude =
            parse_double(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        v.floating = negative ? -magnitude : magnitude;
        return v;
    }

    std::size_t frac_digits = 0;
    if (p < end && *p == '.') {
        const char* f = ++p;
        while (p < end && is_digit(*p)) m = m * 10 + static_cast<std::uint64_t>(*p++ - '0');
        frac_digits = static_cast<std::size_t>(p - f);
    }
    if (int_digits + frac_digits > 0) {
        bool ok = true;
        int exponent = 0;
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negative_exponent = false;
            if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
            const char* e = p;
            while (p < end && is_digit(*p)) {
                if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
                ++p;
            }
            ok = p > e;
            if (negative_exponent) exponent = -exponent;
        }
        if (ok && p == end) {
            v.kind = CellKind::floating;
            exponent -= static_cast<int>(frac_digits);
            double magnitude;
            // m <= 2^53 and 10^|e| with |e| <= 22 are exact doubles, so one
            // multiplication or division rounds correctly (Clinger's fast
            // path); nearly every cell of an export takes it.
            if (int_digits + frac_digits <= 19 && m <= (std::uint64_t{1} << 53) &&
                exponent >= -22 && exponent <= 22) {
                magnitude = static_cast<double>(m);
                magnitude = exponent < 0 ? magnitude / powers_of_ten[-exponent]
                                         : magnitude * powers_of_ten[exponent];
            } else {
                magnitude =
                    parse_double(std::string_view(digits, static_cast<std::size_t>(end - digits)));
            }
            v.floating = negative ? -magnitude : magnitude;
            return v;
        }
    }

    if (is_missing_spelling(cell)) {
        v.kind = CellKind::missing;
        return v;
    }
    std::string_view word(digits, static_cast<std::size_t>(end - digits));
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
        v.kind = CellKind::floating;
        v.floating = negative ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
        return v;
    }
    v.kind = CellKind::text;
    return v;
}
