// One field of a result file: written bare, or in double quotes (inner quotes
// doubled) when it holds a comma, a double quote, a carriage return or a line feed.
#pragma once

#include <string>
#include <string_view>

// True when `field` must be enclosed in double quotes.
bool csv_field_needs_quotes(std::string_view field);

// Appends `field` to `out`, quoted only when it needs to be.
void append_csv_field(std::string& out, std::string_view field);
