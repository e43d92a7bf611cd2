// The event-data step: the events file (the host's CSV, or an FCS file) into
// the raw parameter table.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "data/fcs_reader.h"
#include "feature_table.h"

// Prints "\tReading Data...", reads the events CSV at `path` in one pass,
// takes the EventNumberDP column and one column per pattern of
// `selected_features` (regular-expression search over the column names in
// file order). Throws RunFailure naming the file, line and field at fault.
// A file that begins as an FCS file does (is_fcs_file) is read by
// read_fcs_file instead, with `compensation`.
EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out, Compensation compensation = Compensation::apply);

// read_data without the progress line, reading through a buffer of
// `buffer_size` bytes (tests use tiny buffers to cross chunk boundaries).
EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           std::size_t buffer_size);
