// Text from the run (file names, column names, patterns) made safe to stand in
// the report's HTML and SVG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` for element content or a quoted attribute value: & < > " ' written as
// character references, control characters and bytes that are not valid UTF-8
// as U+FFFD. A text longer than `limit` bytes is cut at a character boundary
// and ends in an ellipsis, so that no name can swell the page.
std::string markup_text(std::string_view text, std::size_t limit = 200);
