// The bytes of the events file held for scanning: one buffer that keeps the
// bytes not yet consumed at its front and is topped up from the file. It
// grows only while a single record is larger than it, and goes back to its
// own size once such a record is consumed.
//
// A regular file is topped up by reading blocks at their offsets side by
// side (the system's copy out of the page cache is a fair part of reading);
// a pipe or FIFO is read in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/csv/csv_scanner.h"
#include "data/input_file.h"

struct ReadWindow {
    InputFile file;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> buffer;
    std::size_t capacity = 0;
    std::size_t normal_capacity = 0;  // the size it goes back to after a huge record
    std::size_t block_bytes = 0;      // bytes of one read of a regular file
    std::size_t begin = 0;            // first byte not yet consumed
    std::size_t end = 0;              // one past the last byte read
    std::size_t line = 1;             // physical line of buffer[begin]
    bool eof = false;                 // nothing follows buffer[end - 1]
    bool started = false;             // byte-order mark looked at
    std::uint64_t bytes_read = 0;     // from the file, so far

    char* data() const { return buffer.get(); }
};

// Opens `path` (open_input's failures); nothing is read before size_window.
void open_window(ReadWindow& window, const std::string& path);

// Gives the window a buffer of `capacity` bytes (at least one), topped up in
// blocks of `block_bytes`.
void size_window(ReadWindow& window, std::size_t capacity, std::size_t block_bytes);

// Both.
void open_window(ReadWindow& window, const std::string& path, std::size_t capacity,
                 std::size_t block_bytes);

// Moves the unconsumed bytes to the front, grows the buffer to twice its size
// when they fill it, and reads until it is full or the file ends; then calls
// the input's read hook. Throws RunFailure when a read fails.
void refill_window(ReadWindow& window);

// Reads the next non-empty record into `record` in order (a leading
// byte-order mark skipped), doubled quotes undone in place; its fields point
// into the buffer until the window is next refilled. Returns false at the end
// of the file. Throws RunFailure naming the file, line and field for invalid
// UTF-8 and malformed quoting.
bool next_record(ReadWindow& window, CsvRecord& record);

// The report of a scanning fault, naming the file, line and field.
std::string scan_failure_report(const std::string& path, const CsvError& error);
