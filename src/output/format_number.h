// Numbers as the result files show them: integers in plain decimal, doubles as
// the shortest text that reads back as the same double (17.0, 0.0001, 1e-05,
// 1e+16, inf), a missing double (NaN) as nothing at all.
#pragma once

#include <cstddef>
#include <cstdint>

// Room enough for any text that format_int64 or format_double writes.
inline constexpr std::size_t max_number_chars = 32;

// Each writes its text at `first` (which must have room for
// max_number_chars) and returns the position just past it.
char* format_int64(char* first, std::int64_t value);
char* format_double(char* first, double value);

namespace format_number_detail {

// The shortest round-trip digits of a finite double in exponent form, as
// printf("%e") would lay them out ("1.5e-07", "5e-324", "-0e+00"), found with
// printf and strtod alone. Used where the standard library has no shortest
// std::to_chars for doubles; always built so that it can be checked against it.
char* shortest_scientific_portable(char* first, double value);

// Whether this build writes doubles with std::to_chars (else the search above).
bool formats_with_to_chars();

}  // namespace format_number_detail
