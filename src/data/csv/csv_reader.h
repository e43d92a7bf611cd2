// Reading the host's events CSV into the run's event data: the header's
// names matched against the patterns, then every data line in one pass.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/input_file.h"
#include "feature_table.h"

// How the file is cut up for reading. The data lines are read through a
// window of `window_chunks` chunks of `chunk_bytes` bytes; the chunks of a
// window are parsed side by side. The result never depends on the layout.
// 0 chooses from the threads of the current arena.
struct ReadLayout {
    std::size_t chunk_bytes = 0;
    std::size_t window_chunks = 0;
};

// Reads the events CSV at `path` in one pass, takes the EventNumberDP column
// and one column per pattern of `selected_features` (regular-expression
// search over the column names in file order), in the given layout (tests
// use tiny chunks to put boundaries everywhere). Throws RunFailure naming the
// file, line and field at fault, or reporting that the file changed while it
// was read.
EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           const ReadLayout& layout);

// The same for a file opened already (open_input) and not yet read, but
// for the bytes of a stream that peek_start put back.
EventData read_events_file(InputFile&& file, const std::vector<std::string>& selected_features,
                           const ReadLayout& layout);

// The same with one chunk of `buffer_size` bytes per window: every line in
// order, on the calling thread.
EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           std::size_t buffer_size);
