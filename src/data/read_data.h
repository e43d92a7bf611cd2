// The event-data step: the events file (the host's CSV, or an FCS file) into
// the raw parameter table.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "data/fcs/fcs_reader.h"
#include "feature_table.h"

// Prints "\tReading Data..." and reads the events file at `path`: a file that
// begins as an FCS file does (is_fcs_file) through read_fcs_file, with
// `compensation`; any other as the host's events CSV (read_events_file).
// Throws RunFailure naming the file and what is at fault in it.
EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out, Compensation compensation = Compensation::apply);
