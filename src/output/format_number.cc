#include "output/format_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A finite double in exponent form: digits d1 d2 ... dn standing for
// d1.d2...dn times ten to `exponent`.
struct ScientificDigits {
    bool negative = false;
    char digits[24] = {};
    int count = 0;
    int exponent = 0;
};

// Reads the layout of printf("%e") and std::to_chars(scientific): "-1.25e-07".
ScientificDigits parse_scientific(const char* first, const char* last) {
    ScientificDigits s;
    const char* p = first;
    if (p != last && *p == '-') {
        s.negative = true;
        ++p;
    }
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.' && s.count < static_cast<int>(sizeof s.digits)) s.digits[s.count++] = *p;
    }
    if (p != last) ++p;  // 'e'
    bool exponent_negative = p != last && *p == '-';
    if (p != last && (*p == '-' || *p == '+')) ++p;
    for (; p != last; ++p) s.exponent = s.exponent * 10 + (*p - '0');
    if (exponent_negative) s.exponent = -s.exponent;
    return s;
}

char* copy_text(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    return out + size;
}

// Writes `s` back in the layout it was read in, exponent with a sign and at
// least two digits.
char* write_scientific(char* out, const ScientificDigits& s) {
    if (s.negative) *out++ = '-';
    *out++ = s.digits[0];
    if (s.count > 1) {
        *out++ = '.';
        out = copy_text(out, s.digits + 1, static_cast<std::size_t>(s.count - 1));
    }
    *out++ = 'e';
    *out++ = s.exponent < 0 ? '-' : '+';
    int magnitude = std::abs(s.exponent);
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

// Writes `s` without exponent; whole values end in ".0".
char* write_positional(char* out, const ScientificDigits& s) {
    if (s.negative) *out++ = '-';
    if (s.exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 1; i < -s.exponent; ++i) *out++ = '0';
        return copy_text(out, s.digits, static_cast<std::size_t>(s.count));
    }
    int whole_digits = s.exponent + 1;
    if (s.count <= whole_digits) {
        out = copy_text(out, s.digits, static_cast<std::size_t>(s.count));
        for (int i = s.count; i < whole_digits; ++i) *out++ = '0';
        *out++ = '.';
        *out++ = '0';
        return out;
    }
    out = copy_text(out, s.digits, static_cast<std::size_t>(whole_digits));
    *out++ = '.';
    return copy_text(out, s.digits + whole_digits,
                     static_cast<std::size_t>(s.count - whole_digits));
}

// Moves `s` one unit of its last digit away from zero (up) or towards it.
void step_last_digit(ScientificDigits& s, bool up) {
    if (up) {
        int i = s.count - 1;
        for (; i >= 0 && s.digits[i] == '9'; --i) s.digits[i] = '0';
        if (i >= 0) {
            ++s.digits[i];
        } else {
            s.digits[0] = '1';
            ++s.exponent;
        }
        return;
    }
    int i = s.count - 1;
    for (; i >= 0 && s.digits[i] == '0'; --i) s.digits[i] = '9';
    if (i >= 0) --s.digits[i];
    if (s.digits[0] == '0') {
        // 1.00e5 steps down to 9.99e4: the grid of the decade below.
        std::memset(s.digits, '9', static_cast<std::size_t>(s.count));
        --s.exponent;
    }
}

bool reads_back_as(const char* text, double value) { return std::strtod(text, nullptr) == value; }

}  // namespace

namespace format_number_detail {

char* shortest_scientific_portable(char* first, double value) {
    char text[48];
    // Seventeen significant digits always read back; fewer often do.
    for (int precision = 0; precision < 17; ++precision) {
        int size = std::snprintf(text, sizeof text, "%.*e", precision, value);
        if (reads_back_as(text, value)) {
            return copy_text(first, text, static_cast<std::size_t>(size));
        }
        // The nearest text of this length misses. Just above a power of two the
        // gap below a double is half the gap above it, so the neighbouring text
        // on the wider side can still read back as the value.
        ScientificDigits s = parse_scientific(text, text + size);
        step_last_digit(s, std::fabs(std::strtod(text, nullptr)) < std::fabs(value));
        char* end = write_scientific(text, s);
        *end = '\0';
        if (reads_back_as(text, value)) {
            return copy_text(first, text, static_cast<std::size_t>(end - text));
        }
    }
    int size = std::snprintf(text, sizeof text, "%.16e", value);
    return copy_text(first, text, static_cast<std::size_t>(size));
}

bool formats_with_to_chars() {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return true;
#else
    return false;
#endif
}

}  // namespace format_number_detail

char* format_int64(char* first, std::int64_t value) {
    return std::to_chars(first, first + max_number_chars, value).ptr;
}

char* format_double(char* first, double value) {
    if (std::isnan(value)) return first;
    if (std::isinf(value)) {
        return value < 0 ? copy_text(first, "-inf", 4) : copy_text(first, "inf", 3);
    }

    char text[48];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
#else
    char* end = format_number_detail::shortest_scientific_portable(text, value);
#endif
    ScientificDigits s = parse_scientific(text, end);
    // Positional from 0.0001 up to below 1e16 in magnitude, exponent form outside.
    if (s.exponent < -4 || s.exponent >= 16) {
        return copy_text(first, text, static_cast<std::size_t>(end - text));
    }
    return write_positional(first, s);
}
