// The event-data step: the events CSV into the raw parameter table.
#pragma once

#include <cstddef>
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

// read_data without the progress line, reading through a buffer of
// `buffer_size` bytes (tests use tiny buffers to cross chunk boundaries).
EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           std::size_t buffer_size);
