// Numbers as the report writes them for people: counts with thousands
// separators, fixed decimals, values with about four significant digits.
#pragma once

#include <cstddef>
#include <string>

// "10,000"
std::string format_count(std::size_t n);

// `x` with `decimals` digits after the point, rounded to nearest: "12.5";
// a negative zero is written "0.0".
std::string format_fixed(double x, int decimals);

// format_fixed(x, decimals) with thousands separators: "12,500.0".
std::string format_grouped(double x, int decimals);

// `x` with thousands separators and as many decimals as four significant
// digits need, at most three: "52,341", "523.4", "5.234", "0.052".
std::string format_value(double x);

// A percentage: format_fixed(x, 1) followed by "%".
std::string format_percent(double x);
