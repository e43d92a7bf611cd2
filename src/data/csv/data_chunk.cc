/*
 * Turns one chunk of buffered data lines into pieces of the kept columns. data_columns works out
 * which fields matter; parse_data_chunk then runs a cursor over the chunk, adding one cell per
 * slot for each record. Malformed input ends up in `failure`, a record cut off by the buffer in
 * `incomplete`, and a thrown exception in `fault`, so the caller has to look at all three.
 */
#include "data/csv/data_chunk.h"

#include <algorithm>
#include <utility>

#include "data/csv/csv_scanner.h"

DataColumns data_columns(std::size_t header_fields, std::vector<std::size_t> used_columns) {
    DataColumns columns;
    columns.header_fields = header_fields;
    columns.keep_event_texts = !used_columns.empty();
    // Used columns 0 and 4 give keep_limit 5 and limited {1, 0, 0, 0, 1}.
    for (std::size_t column : used_columns) {
        columns.keep_limit = std::max(columns.keep_limit, column + 1);
    }
    columns.limited.assign(columns.keep_limit, 0);
    for (std::size_t column : used_columns) columns.limited[column] = 1;
    columns.used_columns = std::move(used_columns);
    return columns;
}

namespace {

void parse_records(const DataChunk& chunk, const DataColumns& columns, ChunkResult& result) {
    const std::size_t slots = columns.used_columns.size();
    // Builders already there in the right number are appended to and keep their own keep_texts
    // setting.
    if (result.pieces.size() != slots) {
        result.pieces.assign(slots, ColumnBuilder{});
        if (slots > 0) result.pieces[0].keep_texts = columns.keep_event_texts;
    }

    CsvRecord record;
    record.keep_limit = columns.keep_limit;
    record.limited = columns.limit_fields ? columns.limited.data() : nullptr;
    record.field_limit = max_kept_field_bytes;
    CsvError error;
    std::string unquoted;
    char* const end = chunk.data + chunk.data_end;
    // `stop` bounds where a record may begin, `end` the bytes it may use, so the chunk's last
    // record can run on past `stop`.
    const char* const stop = chunk.data + chunk.stop;
    CsvCursor at{chunk.data + chunk.begin, chunk.line};
    for (;;) {
        CsvScan scanned = skip_empty_lines(at, stop, end, chunk.at_eof);
        if (scanned == CsvScan::record) scanned = scan_record(at, end, chunk.at_eof, record, error);
        if (scanned == CsvScan::end) break;
        if (scanned == CsvScan::need_more) {
            result.incomplete = true;
            break;
        }
        if (scanned == CsvScan::failed) {
            result.failure = "line " + std::to_string(error.line) + ", field " +
                             std::to_string(error.field) + ": " + error.what;
            if (error.over_limit > 0) {
                result.failure += " (more than " + std::to_string(error.over_limit) + " bytes)";
            }
            break;
        }
        // Checked before any cell is added, so a refused record leaves the pieces level with
        // `rows`. Too few fields is no fault: the slots beyond them get missing cells.
        if (record.field_count > columns.header_fields) {
            result.failure = "line " + std::to_string(record.line) + " has " +
                             std::to_string(record.field_count) + " fields where the header has " +
                             std::to_string(columns.header_fields);
            break;
        }
        const CsvFieldList& fields = record.fields;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::size_t column = columns.used_columns[slot];
            if (column < fields.size()) {
                const CsvField& field = fields[column];
                add_cell(result.pieces[slot], unquoted_text(field, unquoted), field.line);
            } else {
                add_missing_cell(result.pieces[slot]);
            }
        }
        ++result.rows;
    }
    // After need_more the cursor must still stand at the cut record's start, since none of its
    // cells were added.
    result.end_offset = static_cast<std::size_t>(at.p - chunk.data);
    result.end_line = at.line;
}

}  // namespace

void parse_data_chunk(const DataChunk& chunk, const DataColumns& columns,
                      ChunkResult& result) noexcept {
    try {
        parse_records(chunk, columns, result);
    } catch (...) {
        // An exception leaving a noexcept function would end the program. After one, end_offset
        // and end_line are not set, and some pieces may hold a cell more than `rows`.
        result.fault = std::current_exception();
    }
}
