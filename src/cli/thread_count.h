// The value of the thread-count option.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t max_thread_count = 1024;

// A whole number from 1 to max_thread_count, written in plain decimal digits
// (no sign, no spaces). Throws RunFailure naming `option` and the value
// otherwise.
std::size_t parse_thread_count(std::string_view value, std::string_view option);
