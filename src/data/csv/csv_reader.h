// Reading the host's events CSV into the run's event data: the header's
// names matched against the patterns, then every data line in one pass.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "data/csv/column_builder.h"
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

// What stream_events_file hands on, in this order: the header's field count
// (before its names are kept, so that a header too wide for the caller can be
// refused), the header's names in order, then the cells of every data line,
// chunk by chunk: one builder per header field (a line shorter than the
// header gives missing cells), typed by the chunk's own cells, and the
// chunk's rows. When `prepare` is set, it gets each chunk on the chunk's own
// task as soon as it is parsed (beside other chunks, in any order, also
// chunks whose rows a fault before them leaves unused) and may keep what it
// makes of it in `prepared`; the chunk's builders are let go then. `chunk`
// gets every chunk in file order, its builders (none when prepared) and what
// was prepared. Each may throw, which ends the reading.
struct CsvStreamSink {
    using Chunk = std::function<void(std::vector<ColumnBuilder>& pieces, std::size_t rows,
                                     std::string& prepared)>;
    std::function<void(std::size_t fields)> columns;
    std::function<void(std::vector<std::string> names)> header;
    Chunk prepare;
    Chunk chunk;
};

// Reads the events CSV `file` (opened, not yet read) in one pass as
// read_events_file does, keeping every column and handing each chunk's cells
// to `sink` as soon as the chunks before it have been handed on; nothing is
// held of them after, so that memory holds a window of the file, not its
// columns. Fields of any length are taken. Returns the number of data lines.
// Throws RunFailure as read_events_file does (the file, line and field at
// fault, a file that changed while it was read), and what `sink` throws.
std::size_t stream_events_file(InputFile&& file, const CsvStreamSink& sink,
                               const ReadLayout& layout = ReadLayout{});
