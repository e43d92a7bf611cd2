// What one cell of the events CSV holds: a missing value, a whole number, a
// floating-point number or text. The rules for the cell's column type build on
// this (column_builder.h).
#pragma once

#include <cstdint>
#include <string_view>

enum class CellKind {
    missing,   // empty, or one of the customary missing-value spellings
    integer,   // whole number in the 64-bit range: `integer` (and `floating`) hold it
    floating,  // any other number, including whole numbers beyond 64 bits and infinities
    text,      // anything else
};

struct CellValue {
    CellKind kind = CellKind::missing;
    std::int64_t integer = 0;
    // The value as a double for integer and floating cells ("-0" gives -0.0,
    // so that a column that ends up floating keeps the sign of its zeros).
    double floating = 0.0;
};

// Classifies `cell` (the field as read, quotes already removed). A number is
// an optional sign, digits, an optional '.', an optional exponent (e or E,
// optional sign, digits), with at least one digit before the exponent;
// spaces around it are ignored; inf and infinity in any case, with a sign or
// not, are infinite numbers. Missing: the empty cell and exactly NA, N/A, n/a,
// NaN, nan, -NaN, -nan, NULL, null, None, <NA>, #N/A, #N/A N/A, #NA, -1.#IND,
// -1.#QNAN, 1.#IND, 1.#QNAN.
CellValue classify_cell(std::string_view cell);

// True for the empty cell and the missing-value spellings above.
bool is_missing_spelling(std::string_view cell);

namespace cell_value_detail {

// The correctly rounded double of an unsigned decimal number (digits, an
// optional '.', an optional exponent), read with strtod alone. Used where the
// standard library has no floating std::from_chars, and for values beyond the
// double range; always built so that it can be checked against from_chars.
double parse_double_portable(std::string_view text);

// Whether this build reads numbers with std::from_chars (else strtod).
bool parses_with_from_chars();

}  // namespace cell_value_detail
