// The values of the options that change the analysis: the minimum cluster
// size, the arcsinh cofactor of the S marker and the doublet gate's column
// pattern. Each is checked as the command line is read, before any data, and
// refused with a report naming the option and the value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest minimum cluster size the command line takes: beyond any number
// of events a run can hold. Whether the sample has that many clusterable
// events is checked once they are known, when clustering starts.
inline constexpr std::size_t max_min_cluster_size = 1'000'000'000'000;

// A whole number from 2 to max_min_cluster_size in plain decimal digits (no
// sign, no spaces). Throws RunFailure naming `option` and the value otherwise.
std::size_t parse_min_cluster_size(std::string_view value, std::string_view option);

// A number above 0 and finite, written in decimal: digits with an optional
// fraction and exponent ("5", "150", "0.5", "2e3"); no sign, no spaces, no
// hexadecimal, infinity or NaN. Throws RunFailure naming `option` and the
// value otherwise, and for a value so small that it reads as 0.
double parse_cofactor(std::string_view value, std::string_view option);

// A column name pattern as --selectedParams takes them: `value` with its
// brackets removed and not split at ", ", so one pattern; a regular
// expression (PCRE2, UTF-8, case-sensitive), not empty. Throws RunFailure
// naming `option`, the value and the fault: a value of several patterns, an
// empty pattern, an invalid expression.
std::string name_pattern(std::string_view value, std::string_view option);
