// The events CSV dialect: bytes into records of fields, with physical line
// numbers. The scanning functions work on a range of memory that holds some
// of the file (read_window.h keeps one): they accept LF, CRLF and CR line
// ends, change no byte, check every byte for valid UTF-8 and say when the
// bytes end inside a record, so that the caller can read more and scan again
// from the same place. Fields point into the scanned bytes.
//
// Quoting is strict: a quotation mark may only open a field (as its first
// byte) or close it (followed by a comma, a line end or the end of the file).
// A quotation mark inside an unquoted field, or anything but a separator after
// a closing one, is an error rather than a guess, since guessing could shift
// every later field of the line into another column.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CsvField {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t line = 0;         // physical line (1-based) where the field begins
    bool doubled_quotes = false;  // quoted with "" inside, still doubled in data
    std::string_view view() const { return {data, size}; }
};

// How a scan over buffered bytes ended.
enum class CsvScan {
    record,     // a record begins here (skip_empty_lines) or was read whole (scan_record)
    need_more,  // the bytes end inside the record or right after a carriage return
    end,        // no record begins before the stop position or the end of the file
    failed,     // malformed input: see CsvError
};

// What is wrong, and where: the physical line of the fault and the 1-based
// field of its record.
struct CsvError {
    std::size_t line = 0;
    std::size_t field = 0;
    const char* what = "";
    // Set when the fault is a limited field longer than the record's limit:
    // that limit (what then says the field is too long).
    std::size_t over_limit = 0;
};

// A place in the buffered bytes and its physical line.
struct CsvCursor {
    char* p = nullptr;
    std::size_t line = 1;
};

// The kept fields of a record: a plain growable array, so that the scanner's
// inner loop appends through a pointer it holds in a register.
struct CsvFieldList {
    std::unique_ptr<CsvField[]> items;
    std::size_t count = 0;
    std::size_t capacity = 0;

    std::size_t size() const { return count; }
    const CsvField& operator[](std::size_t i) const { return items[i]; }
    const CsvField* begin() const { return items.get(); }
    const CsvField* end() const { return items.get() + count; }
};

// One record as scanned. Every field is checked and counted; only the first
// `keep_limit` are kept in `fields` (a line far longer than any use of it
// costs no memory per field).
struct CsvRecord {
    CsvFieldList fields;
    std::size_t keep_limit = std::numeric_limits<std::size_t>::max();
    std::size_t field_count = 0;
    std::size_t line = 0;         // physical line where the record begins
    char* begin = nullptr;        // where it begins in the scanned bytes
    bool doubled_quotes = false;  // some field has doubled quotes

    // Fields that may be at most `field_limit` bytes long (as written, doubled
    // quotes counted twice): limited[i] != 0 for such a field i < keep_limit.
    // A longer one is a fault at its byte field_limit + 1, so that the bytes
    // buffered never have to hold it whole; null limits none.
    const char* limited = nullptr;
    std::size_t field_limit = std::numeric_limits<std::size_t>::max();

    // When set, called with every field as it is scanned and its index from
    // 0, kept or not (a header's names stream past this way). The calls are
    // final only once the scan returns record.
    void (*each_field)(void* context, std::size_t index, const CsvField& field) = nullptr;
    void* each_field_context = nullptr;
};

// Moves `at` over empty lines (line breaks outside any record). Returns
// record when a record begins at `at` before `stop`; end when `at` reached
// `stop` or the end of the file (`end` with `at_eof`); need_more when the
// bytes end first (also right after a carriage return, which a line feed may
// follow). `at` stays at the start of a line, so it may be kept on need_more.
CsvScan skip_empty_lines(CsvCursor& at, const char* stop, const char* end, bool at_eof);

// Scans the record that begins at `at` (not on an empty line) into `record`,
// up to `end`; `at_eof` says that the file ends there. On record, `at` is past
// the record's line end. On need_more, `at` is unchanged and `record` is to be
// scanned again once more bytes follow. On failed, `error` says what and where.
CsvScan scan_record(CsvCursor& at, char* end, bool at_eof, CsvRecord& record, CsvError& error);

// Undoes the doubled quotes of `field` in place (the text only shrinks).
void undo_doubled_quotes(CsvField& field);

// `field`'s text with doubled quotes undone, written to `out` when it has
// any; otherwise a view of the field itself.
std::string_view unquote_into(const CsvField& field, std::string& out);
inline std::string_view unquoted_text(const CsvField& field, std::string& out) {
    return field.doubled_quotes ? unquote_into(field, out) : field.view();
}
