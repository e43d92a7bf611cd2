// Streaming reader of the events CSV: bytes into records of fields, with
// physical line numbers. It reads the file in one pass through a fixed-size
// buffer (grown only for a single record larger than it), skips a leading
// byte-order mark and empty lines, accepts LF, CRLF and CR line ends, undoes
// double-quote quoting and checks every byte for valid UTF-8. Fields point
// into the buffer and stay valid until the next record is read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CsvField {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t line = 0;         // physical line (1-based) where the field begins
    bool doubled_quotes = false;  // quoted with "" inside: undone once the record is whole
    std::string_view view() const { return {data, size}; }
};

// Owns the file descriptor; closes it when the scanner goes away.
struct CsvFile {
    int fd = -1;
    CsvFile() = default;
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;
    ~CsvFile();
};

struct CsvScanner {
    std::string path;  // as given, for reports
    CsvFile file;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t begin = 0;  // first byte not yet consumed
    std::size_t end = 0;    // one past the last byte read
    bool eof = false;
    bool started = false;   // byte-order mark looked at
    std::size_t line = 1;   // physical line of buffer[begin]

    // The record last returned by next_record.
    std::vector<CsvField> fields;
    std::size_t record_line = 0;
};

constexpr std::size_t default_csv_buffer_size = std::size_t{1} << 20;

// Opens `path` for reading. Throws RunFailure when it does not exist, is a
// directory or may not be read. `buffer_size` is the initial read size (at
// least one byte; tests use tiny ones to cross chunk boundaries).
void open_csv(CsvScanner& scanner, const std::string& path,
              std::size_t buffer_size = default_csv_buffer_size);

// Reads the next non-empty record into scanner.fields and scanner.record_line.
// Returns false at the end of the file. Throws RunFailure naming the file,
// line and field for invalid UTF-8 and for malformed quoting.
//
// Quoting is strict: a quotation mark may only open a field (as its first
// byte) or close it (followed by a comma, a line end or the end of the file).
// A quotation mark inside an unquoted field, or anything but a separator after
// a closing one, is an error rather than a guess, since guessing could shift
// every later field of the line into another column.
bool next_record(CsvScanner& scanner);

// Length of the valid UTF-8 sequence starting at p (lead byte >= 0x80):
// 2 to 4, 0 if it is invalid (overlong, surrogate, above U+10FFFF, bad
// continuation), or -1 if it is cut short by `end`.
int utf8_sequence_length(const unsigned char* p, const unsigned char* end);
