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
// file order). Throws RunFailure naming the file, line and field at fault,
// or reporting that the file changed while it was read. A file that begins as
// an FCS file does (is_fcs_file) is read by read_fcs_file instead, with
// `compensation`.
EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out, Compensation compensation = Compensation::apply);

// How the file is cut up for reading. The data lines are read through a
// window of `window_chunks` chunks of `chunk_bytes` bytes; the chunks of a
// window are parsed side by side. The result never depends on the layout.
// 0 chooses from the threads of the current arena.
struct ReadLayout {
    std::size_t chunk_bytes = 0;
    std::size_t window_chunks = 0;
};

// read_data without the progress line, in the given layout (tests use tiny
// chunks to put boundaries everywhere).
EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           const ReadLayout& layout);

// The same with one chunk of `buffer_size` bytes per window: every line in
// order, on the calling thread.
EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           std::size_t buffer_size);
