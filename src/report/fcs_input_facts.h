// The report page's facts of an FCS input: the file's version, the
// instrument, when it was acquired, its source, tube or well, how its
// spillover matrix was used, and what the reader tolerated in it.
#pragma once

#include <string>
#include <vector>

#include "fcs_file_facts.h"

// The facts as term-description pairs (<dt>, <dd>) of the page's facts list,
// those the file does not give left out; `notes` (the reader's, one per kind
// of departure) as a list on a row of their own, when there are any.
std::string fcs_input_facts_html(const FcsFileFacts& facts, const std::vector<std::string>& notes);

// How the spillover matrix was used, as the page says it.
std::string compensation_text(const FcsFileFacts& facts);
