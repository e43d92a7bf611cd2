// The event-data step: the events file (the host's CSV, or an FCS file) into
// the raw parameter table.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "data/fcs/fcs_reader.h"
#include "feature_table.h"

// Prints "\tReading Data..." and reads the events file at `path`, opened
// once (a pipe too): a file that begins as an FCS file does (starts_as_fcs)
// through read_fcs_input, with `compensation`; any other as the host's events
// CSV (read_events_file). A file named as FCS files are (.fcs, .lmd) that is
// neither is reported as not a valid FCS file, with why the CSV reader
// refused it. Throws RunFailure naming the file and what is at fault in it.
EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out, Compensation compensation = Compensation::apply);
