// Where records begin inside a run of buffered data lines, found from any
// point of it, so that pieces of the run can be scanned side by side.
//
// A record (or an empty line) begins right after a line break that stands
// outside quotes; a carriage return followed by a line feed is one break.
// Whether a point lies inside quotes follows from the parity of the quotation
// marks before it: in well-formed text they come as an opening mark, pairs
// standing for one mark, and a closing mark, so an odd count means inside.
// (The first malformed quote is reported by the scan of the record holding
// it, which starts from a correct state; whatever later chunks make of the
// bytes after it is never used.)
#pragma once

#include <cstddef>

// The quotation marks and line breaks of a chunk of bytes.
struct ChunkCounts {
    std::size_t quotes = 0;
    std::size_t line_breaks = 0;
};

// Counts [begin, end). A line feed right after a carriage return belongs to
// that line break, also when the carriage return is the byte before begin
// (`after_carriage_return`).
ChunkCounts count_chunk(const char* begin, const char* end, bool after_carriage_return);

struct RecordStart {
    bool found = false;
    std::size_t offset = 0;  // in the buffered run
    std::size_t line = 0;    // physical line there
};

// The first offset p in [from, limit), p < data_end, at which a record or an
// empty line begins; `from` is at least 1 (the run itself begins at a record
// boundary), `inside_quotes` tells whether it lies inside a quoted field and
// `line` is its physical line. A carriage return as the last byte held is no
// boundary yet: a line feed may follow it.
RecordStart find_record_start(const char* data, std::size_t from, std::size_t limit,
                              std::size_t data_end, bool inside_quotes, std::size_t line);
