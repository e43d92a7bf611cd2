// The event-data step: the events CSV into the raw parameter table.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "feature_table.h"

// Prints "\tReading Data...", reads the events CSV at `path` in one pass,
// takes the EventNumberDP column and one column per pattern of
// `selected_features` (regular-expression search over the column names in
// file order). Throws RunFailure naming the file, line and field at fault.
EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out);
