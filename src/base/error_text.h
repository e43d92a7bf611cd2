// Text from the events file or the selection list, made fit to stand inside a
// one-line failure report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` with control characters written as escapes (\n, \r, \t, \0, \xHH),
// so that the report stays on one line; texts longer
// than `limit` bytes are cut at a character boundary and end in "...".
std::string error_text(std::string_view text, std::size_t limit = 80);
