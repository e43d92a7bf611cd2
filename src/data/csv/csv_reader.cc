#include "data/csv/csv_reader.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>

#include "data/csv/column_builder.h"
#include "data/column_select.h"
#include "data/csv/data_chunk.h"
#include "data/csv/read_window.h"
#include "data/csv/record_chunks.h"
#include "parallel/available_threads.h"
#include "parallel/for_each_index.h"
#include "run_failure.h"

namespace {

// Files below this size are read on the calling thread: the work is less
// than what starting the other threads would take.
constexpr std::uint64_t parallel_file_bytes = std::uint64_t{8} << 20;

// On one thread, or for a small file, one chunk of 1 MiB per window: nothing
// to count ahead. Else chunks of 256 KiB, four per thread, which even out
// chunks that parse slower than others, and at most 64 of them: a window of
// 16 MiB then stays in the processor's caches between the passes over it
// (measured: docs/performance.md).
ReadLayout layout_for(const ReadLayout& layout, const InputFile& file) {
    const std::size_t threads = available_threads();
    const bool serial = threads <= 1 || (file.regular && file.size_at_open < parallel_file_bytes);
    ReadLayout chosen = layout;
    if (chosen.chunk_bytes == 0)
        chosen.chunk_bytes = serial ? std::size_t{1} << 20 : std::size_t{1} << 18;
    if (chosen.window_chunks == 0)
        chosen.window_chunks = serial ? 1 : std::min<std::size_t>(64, 4 * threads);
    return chosen;
}

// The rows the whole file will hold, guessed from the rows per byte of what
// has been read, so that the columns do not move while they grow; 0 when
// there is nothing to go by.
std::size_t expected_rows(const ReadWindow& w, std::size_t rows_so_far, std::size_t rows,
                          std::size_t bytes) {
    if (!w.file.regular || rows == 0 || bytes == 0) return 0;
    const std::uint64_t held = w.end - w.begin;  // read but not yet consumed
    const std::uint64_t consumed = w.bytes_read - held;
    if (consumed >= w.file.size_at_open) return 0;
    const double per_byte = static_cast<double>(rows) / static_cast<double>(bytes);
    const double rest = static_cast<double>(w.file.size_at_open - consumed) * per_byte;
    return static_cast<std::size_t>(static_cast<double>(rows_so_far) + rest * 1.03) + 64;
}

void reserve_for_rows(std::vector<ColumnBuilder>& builders, std::size_t rows) {
    if (rows == 0) return;
    for (ColumnBuilder& b : builders) {
        const double text_per_row =
            b.rows == 0 ? 0.0
                        : static_cast<double>(b.text_arena.size()) / static_cast<double>(b.rows);
        reserve_rows(b, rows, static_cast<std::size_t>(text_per_row * static_cast<double>(rows)));
    }
}

// One window's chunks as parsed: their results and which of them to join.
struct ParsedWindow {
    std::vector<ChunkResult> results;
    std::vector<char> parsed;
    std::vector<std::string> prepared;  // streamed: what the sink made of each chunk
    std::size_t taken = 0;              // the chunks [0, taken) hold this window's rows
    std::size_t reserve_first = 0;      // rows to reserve before joining (the first window)
};

// Appends the pieces of a parsed window to the columns, each column on its
// own task (the first touch of their new memory is a fair part of it).
void join_window(ParsedWindow& window, std::vector<ColumnBuilder>& builders) {
    reserve_for_rows(builders, window.reserve_first);
    parallel_for_each_index(builders.size(), 1, [&](std::size_t slot) {
        std::vector<const ColumnBuilder*> pieces;
        for (std::size_t k = 0; k < window.taken; ++k) {
            if (window.parsed[k]) pieces.push_back(&window.results[k].pieces[slot]);
        }
        append_pieces(builders[slot], pieces);
    });
    window.results.clear();
}

// Where read_data_lines puts the cells: joined to `builders` (the reader's
// columns), or, without builders, streamed to `sink`: each chunk prepared
// on its own task as soon as it is parsed (when the sink prepares), then
// handed on in file order and let go (a writer passing the events on).
struct LineTarget {
    std::vector<ColumnBuilder>* builders = nullptr;
    const CsvStreamSink* sink = nullptr;
};

void hand_over(ParsedWindow& window, const LineTarget& target) {
    if (target.builders != nullptr) {
        join_window(window, *target.builders);
        return;
    }
    for (std::size_t k = 0; k < window.taken; ++k) {
        if (!window.parsed[k]) continue;
        ChunkResult& r = window.results[k];
        target.sink->chunk(r.pieces, r.rows, window.prepared[k]);
    }
    window.results.clear();
    window.prepared.clear();
}

// Reads every data line from the window's first unconsumed byte (a record
// boundary) to the end of the file, window by window: each window's bytes
// are cut into chunks, the chunks' quotation marks and line breaks counted
// side by side, which gives each chunk the quote state and line of its first
// byte, and then the chunks parsed side by side into pieces of the columns.
// A window's pieces are joined to the columns in order while the next
// window is parsed. Returns the report of the first fault in file order, or "".
std::string read_data_lines(ReadWindow& w, const DataColumns& columns, std::size_t chunk_bytes,
                            const LineTarget& target, std::size_t& num_events) {
    std::vector<ChunkCounts> counts;
    std::vector<char> inside;
    std::vector<std::size_t> first_line;
    ParsedWindow windows[2];
    std::size_t current = 0;
    bool join_pending = false;  // windows[current ^ 1] waits to be joined
    bool first_window = true;
    for (;;) {
        if (!w.eof) refill_window(w);
        char* const data = w.data() + w.begin;
        const std::size_t size = w.end - w.begin;
        const std::size_t chunks = std::max<std::size_t>(1, (size + chunk_bytes - 1) / chunk_bytes);
        const auto chunk_begin = [&](std::size_t k) { return k * chunk_bytes; };
        const auto chunk_end = [&](std::size_t k) {
            return k + 1 < chunks ? (k + 1) * chunk_bytes : size;
        };

        inside.assign(chunks, 0);
        first_line.assign(chunks, w.line);
        if (chunks > 1) {
            counts.assign(chunks - 1, ChunkCounts{});
            parallel_for_each_index(chunks - 1, 1, [&](std::size_t k) {
                const std::size_t from = chunk_begin(k);
                counts[k] = count_chunk(data + from, data + chunk_end(k),
                                        from > 0 && data[from - 1] == '\r');
            });
            for (std::size_t k = 1; k < chunks; ++k) {
                inside[k] = (inside[k - 1] != 0) != (counts[k - 1].quotes % 2 == 1) ? 1 : 0;
                first_line[k] = first_line[k - 1] + counts[k - 1].line_breaks;
            }
        }

        // A lone chunk adds its cells to the columns themselves; else every
        // chunk makes pieces, and the previous window's are joined meanwhile.
        ParsedWindow& parsing = windows[current];
        parsing.results.assign(chunks, ChunkResult{});
        parsing.parsed.assign(chunks, 0);
        if (target.sink != nullptr) parsing.prepared.assign(chunks, std::string());
        parsing.reserve_first = 0;
        const bool direct = target.builders != nullptr && chunks == 1 && !join_pending;
        if (direct) parsing.results[0].pieces = std::move(*target.builders);
        const std::size_t joining = current ^ 1;
        parallel_for_each_index(chunks + (join_pending ? 1 : 0), 1, [&](std::size_t k) {
            if (k == chunks) {
                hand_over(windows[joining], target);
                return;
            }
            DataChunk chunk{data, size, w.eof, 0, chunk_end(k), w.line};
            if (k > 0) {
                const RecordStart start = find_record_start(data, chunk_begin(k), chunk.stop, size,
                                                            inside[k] != 0, first_line[k]);
                if (!start.found) return;  // inside a record that an earlier chunk holds
                chunk.begin = start.offset;
                chunk.line = start.line;
            }
            parsing.parsed[k] = 1;
            ChunkResult& result = parsing.results[k];
            parse_data_chunk(chunk, columns, result);
            if (target.sink != nullptr && target.sink->prepare && result.failure.empty() &&
                !result.fault) {
                target.sink->prepare(result.pieces, result.rows, parsing.prepared[k]);
                std::vector<ColumnBuilder>().swap(result.pieces);  // what is prepared is kept
            }
        });
        if (direct) *target.builders = std::move(parsing.results[0].pieces);
        join_pending = false;

        // This window's rows: its chunks in order, up to the first fault or
        // the record that runs past the bytes held (the chunks after it hold
        // nothing of this window).
        std::size_t consumed = 0;
        std::size_t line = w.line;
        std::size_t rows = 0;
        bool incomplete = false;
        parsing.taken = 0;
        for (std::size_t k = 0; k < chunks && !incomplete; ++k) {
            if (!parsing.parsed[k]) continue;
            const ChunkResult& r = parsing.results[k];
            if (r.fault) std::rethrow_exception(r.fault);
            if (!r.failure.empty()) return w.file.path + ": " + r.failure;
            rows += r.rows;
            consumed = r.end_offset;
            line = r.end_line;
            incomplete = r.incomplete;
            parsing.taken = k + 1;
        }
        num_events += rows;
        w.begin += consumed;
        w.line = line;
        if (first_window && rows > 0 && target.builders != nullptr) {
            const std::size_t expected = expected_rows(w, num_events, rows, consumed);
            if (direct) reserve_for_rows(*target.builders, expected);
            else parsing.reserve_first = expected;
            first_window = false;
        }
        if (!direct) {
            join_pending = true;
            current ^= 1;
        }
        if (w.eof && !incomplete) {
            if (join_pending) hand_over(windows[current ^ 1], target);
            return {};
        }
    }
}

// Offers a header field to the matcher as a column name.
void offer_name(void* matcher, std::size_t, const CsvField& field) {
    CsvField name = field;
    undo_doubled_quotes(name);  // the header's bytes are not scanned again
    offer_column_name(*static_cast<ColumnMatcher*>(matcher), name.view());
}

// Reads the header line and offers its names to `matcher` in file order;
// returns its field count. The line is found and checked whole first (the
// window grows to hold it), keeping nothing per field; then its fields are
// scanned once more and handed over one by one, so that nothing but the
// chosen names (and the first few, cut short, for a failure report) is kept of
// a header of any length.
CsvRecord find_header(ReadWindow& w) {
    CsvRecord header;
    header.keep_limit = 0;
    if (!next_record(w, header)) {
        throw RunFailure(w.file.path +
                         ": no header line (the file is empty or holds only empty lines)");
    }
    return header;
}

// Hands the fields of `header` (found whole by find_header) to `each`.
void scan_header(ReadWindow& w, const CsvRecord& header,
                 void (*each)(void* context, std::size_t index, const CsvField& field),
                 void* context) {
    CsvRecord names;
    names.keep_limit = 0;
    names.each_field = each;
    names.each_field_context = context;
    CsvCursor at{header.begin, header.line};
    CsvError error;
    scan_record(at, w.data() + w.end, w.eof, names, error);  // the same whole record again
}

std::size_t read_header(ReadWindow& w, ColumnMatcher& matcher) {
    const CsvRecord header = find_header(w);
    scan_header(w, header, offer_name, &matcher);
    return header.field_count;
}

// Keeps a header field as a column name.
void keep_name(void* names, std::size_t, const CsvField& field) {
    CsvField name = field;
    undo_doubled_quotes(name);
    static_cast<std::vector<std::string>*>(names)->emplace_back(name.view());
}

// Builders of all columns together take at most about this much memory per
// window when streamed (a chunk makes one for every column).
constexpr std::size_t streamed_builder_bytes = std::size_t{64} << 20;

std::size_t stream_opened_file(ReadWindow& w, std::size_t chunk_bytes, const CsvStreamSink& sink) {
    const CsvRecord header = find_header(w);
    const std::size_t fields = header.field_count;
    sink.columns(fields);
    std::vector<std::string> names;
    names.reserve(fields);
    scan_header(w, header, keep_name, &names);
    sink.header(std::move(names));

    std::vector<std::size_t> all(fields);
    for (std::size_t c = 0; c < fields; ++c) all[c] = c;
    DataColumns columns = data_columns(fields, std::move(all));
    columns.keep_event_texts = false;
    columns.limit_fields = false;
    // A wide file in fewer, larger chunks, so that the chunks' builders stay
    // within streamed_builder_bytes.
    const std::size_t builder_bytes = std::max<std::size_t>(1, fields) * sizeof(ColumnBuilder);
    const std::size_t chunks_held =
        std::max<std::size_t>(1, streamed_builder_bytes / builder_bytes);
    chunk_bytes = std::max(chunk_bytes, (w.normal_capacity + chunks_held - 1) / chunks_held);

    std::size_t num_events = 0;
    const std::string failure =
        read_data_lines(w, columns, chunk_bytes, LineTarget{nullptr, &sink}, num_events);
    if (!failure.empty()) throw RunFailure(failure);
    check_input_unchanged(w.file, w.bytes_read, true);
    return num_events;
}

EventData read_opened_file(ReadWindow& w, const std::vector<std::string>& selected_features,
                           std::size_t chunk_bytes) {
    const std::string& path = w.file.path;
    ColumnMatcher matcher = start_matching(selected_features);
    const std::size_t header_fields = read_header(w, matcher);

    // Which columns later steps use is known from the header alone. A failed
    // lookup is reported only after the whole file has been checked, since a
    // file that does not fit the format is the first thing to report.
    ColumnSelection selection = finish_matching(matcher, path);
    const bool selected = selection.failure.empty();

    // One builder per distinct column used, the event-number column first.
    std::vector<std::size_t> used_columns;
    std::vector<std::string> slot_names;
    std::vector<std::size_t> slot_of_feature;
    if (selected) {
        used_columns.push_back(selection.event_num_index);
        slot_names.emplace_back(event_number_name);
        for (std::size_t k = 0; k < selection.feature_indices.size(); ++k) {
            const std::size_t column = selection.feature_indices[k];
            std::size_t slot = 0;
            while (slot < used_columns.size() && used_columns[slot] != column) ++slot;
            if (slot == used_columns.size()) {
                used_columns.push_back(column);
                slot_names.push_back(selection.feature_names[k]);
            }
            slot_of_feature.push_back(slot);
        }
    }
    const DataColumns columns = data_columns(header_fields, used_columns);
    std::vector<ColumnBuilder> builders(used_columns.size());
    if (!builders.empty()) builders[0].keep_texts = columns.keep_event_texts;

    std::size_t num_events = 0;
    const std::string failure =
        read_data_lines(w, columns, chunk_bytes, LineTarget{&builders, nullptr}, num_events);
    if (!failure.empty()) throw RunFailure(failure);
    check_input_unchanged(w.file, w.bytes_read, true);
    if (!selected) throw RunFailure(selection.failure);

    std::vector<Column> built;
    built.reserve(builders.size());
    for (std::size_t slot = 0; slot < builders.size(); ++slot) {
        built.push_back(finish_column(std::move(builders[slot]), std::move(slot_names[slot])));
    }

    EventData data;
    data.table.num_events = num_events;
    const std::size_t n = selection.feature_indices.size();
    data.table.params.reserve(n);
    data.feature_names = std::move(selection.feature_names);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t slot = slot_of_feature[k];
        bool used_later = slot == 0;
        for (std::size_t j = k + 1; j < n && !used_later; ++j)
            used_later = slot_of_feature[j] == slot;
        if (used_later) data.table.params.push_back(built[slot]);
        else data.table.params.push_back(std::move(built[slot]));
    }
    data.event_num_col = std::move(built[0]);
    return data;
}

}  // namespace

EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           const ReadLayout& layout) {
    InputFile file;
    open_input(file, path);
    return read_events_file(std::move(file), selected_features, layout);
}

EventData read_events_file(InputFile&& file, const std::vector<std::string>& selected_features,
                           const ReadLayout& layout) {
    ReadWindow w;
    w.file = std::move(file);
    const ReadLayout chosen = layout_for(layout, w.file);
    const std::size_t chunk_bytes = chosen.chunk_bytes;
    // A regular file is read one chunk per block, the blocks side by side.
    size_window(w, chunk_bytes * chosen.window_chunks, chunk_bytes);
    try {
        return read_opened_file(w, selected_features, chunk_bytes);
    } catch (const RunFailure&) {
        // What a changing file holds is no evidence of a fault in the file.
        check_input_unchanged(w.file, w.bytes_read, w.eof);
        throw;
    }
}

std::size_t stream_events_file(InputFile&& file, const CsvStreamSink& sink,
                               const ReadLayout& layout) {
    ReadWindow w;
    w.file = std::move(file);
    const ReadLayout chosen = layout_for(layout, w.file);
    size_window(w, chosen.chunk_bytes * chosen.window_chunks, chosen.chunk_bytes);
    try {
        return stream_opened_file(w, chosen.chunk_bytes, sink);
    } catch (const RunFailure&) {
        check_input_unchanged(w.file, w.bytes_read, w.eof);
        throw;
    }
}

EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           std::size_t buffer_size) {
    return read_events_file(path, selected_features, ReadLayout{buffer_size, 1});
}
