// One chunk of the events file's data lines into pieces of the kept columns.
// Chunks of the same buffered run are parsed side by side; joined in order,
// their pieces make the columns that one pass over every line would make.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "data/csv/column_builder.h"

// The longest field that a kept column takes (as written, quotes doubled):
// no event number or value comes near it, while a run of NUL bytes (a
// crashed copy, a preallocated file) or a stray quotation mark would
// otherwise make one event number of up to the whole file, held several
// times over. A longer one is a fault found at its byte 1025, so that the
// reader never holds it whole.
inline constexpr std::size_t max_kept_field_bytes = 1024;

// What the data lines are parsed against: the header's field count (a line
// may not have more) and the columns kept, one slot each.
struct DataColumns {
    std::size_t header_fields = 0;
    std::vector<std::size_t> used_columns;  // column index of each slot
    bool keep_event_texts = false;          // slot 0 keeps its cells' texts
    std::size_t keep_limit = 0;             // fields looked at: 1 + the last used column
    std::vector<char> limited;              // per field < keep_limit: a kept column's
    bool limit_fields = true;               // kept fields at most max_kept_field_bytes
};

DataColumns data_columns(std::size_t header_fields, std::vector<std::size_t> used_columns);

// A chunk: the records that begin in [begin, stop) of the buffered bytes
// [data, data + data_end). `begin` is where a record (or an empty line)
// begins, at physical line `line`.
struct DataChunk {
    char* data = nullptr;
    std::size_t data_end = 0;
    bool at_eof = false;  // the file ends at data_end
    std::size_t begin = 0;
    std::size_t stop = 0;
    std::size_t line = 1;
};

struct ChunkResult {
    // One per slot. The chunk's cells are added to builders already here (the
    // columns themselves, for the first chunk of a run); else new ones are made.
    std::vector<ColumnBuilder> pieces;
    std::size_t rows = 0;
    // The chunk's first fault, as "line L, field F: what" or "line L has N
    // fields where the header has H"; parsing stops there.
    std::string failure;
    std::exception_ptr fault;  // anything else that went wrong (memory)
    // The last record runs past the bytes held (not at the end of the file):
    // it is to be parsed again, from end_offset, once more bytes are read.
    bool incomplete = false;
    std::size_t end_offset = 0;  // where parsing stopped
    std::size_t end_line = 0;    // physical line there
};

// Parses `chunk` into `result`. Throws nothing: faults are recorded.
void parse_data_chunk(const DataChunk& chunk, const DataColumns& columns,
                      ChunkResult& result) noexcept;
