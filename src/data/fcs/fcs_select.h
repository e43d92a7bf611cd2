// Choosing FCS parameters by pattern: each pattern is searched in the short
// names ($PnN) in parameter order, and when none matches, in the stain names
// ($PnS) the same way; the first match wins, as for CSV column names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/fcs/fcs_parameters.h"

// `text` as UTF-8: itself when it is valid UTF-8, otherwise each byte read as
// one Latin-1 character (names written by older instruments in an 8-bit code).
std::string utf8_name(const std::string& text);

// For each pattern, in order, the index of the parameter it selects. Throws
// RunFailure naming the pattern when it is not a valid expression, matching
// exceeds the step limit, or neither a $PnN nor a $PnS matches (a report that
// lists them, as data/column_select.h writes it). Like the CSV reader's, the
// report does not name the file (`path`), so that samples of a batch that
// fail alike fail with the same report.
std::vector<std::size_t> select_parameters(const std::vector<FcsParameter>& params,
                                           const std::vector<std::string>& patterns,
                                           const std::string& path);
