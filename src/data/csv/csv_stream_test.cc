// The events CSV streamed chunk by chunk (stream_events_file): the columns
// put together from the chunks are those that read_events_file reads, for
// chunks of every size and on one thread and many; chunks come in file order
// whatever order they are prepared in; long fields of text columns are
// taken; and a fault is reported as the reader reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"
#include "fcs_read_helpers.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// The columns as streamed: each column's type over all its chunks and its
// values as doubles (a whole column's as its integers are).
struct Streamed {
    std::vector<std::string> names;
    std::vector<ColumnType> types;
    // Holds one entry per chunk, in the order delivered. Prepared runs leave it empty, so column()
    // has nothing to read there.
    std::vector<std::vector<ColumnBuilder>> chunks;
    std::size_t rows = 0;
    std::size_t prepared = 0;
};

// Streams the file once and records what reaches the sink. Without `prepare` the pieces are kept
// and their types merged; with it only rows and calls are counted, and `types` stays all integer,
// so just its size means anything.
Streamed stream(const std::string& path, const ReadLayout& layout, bool prepare) {
    Streamed s;
    std::mutex lock;
    CsvStreamSink sink;
    sink.columns = [&](std::size_t fields) { s.types.assign(fields, ColumnType::integer); };
    sink.header = [&](std::vector<std::string> names) { s.names = std::move(names); };
    if (prepare) {
        sink.prepare = [&](std::vector<ColumnBuilder>& pieces, std::size_t rows, std::string& out) {
            out = std::to_string(rows) + "/" + std::to_string(pieces.size());
            // Chunks may be prepared side by side, so the count they share needs the lock.
            std::lock_guard<std::mutex> hold(lock);
            ++s.prepared;
        };
    }
    sink.chunk = [&](std::vector<ColumnBuilder>& pieces, std::size_t rows, std::string& out) {
        if (prepare) {
            // The prepare callback leaves the pieces as they are, so this expects the streaming
            // itself to have dropped them. The text must be the one made for this chunk: 3 rows of
            // 5 columns give "3/5".
            EXPECT_TRUE(pieces.empty());
            EXPECT_EQ(out, std::to_string(rows) + "/" + std::to_string(s.types.size()));
        } else {
            for (std::size_t c = 0; c < pieces.size(); ++c) {
                // Text wins over both numeric types and floating over integer, whatever order the
                // chunks bring them in: integer, text, floating ends as text. The merge reads the
                // pieces, so it has to come before they are moved away.
                if (pieces[c].type == ColumnType::text) s.types[c] = ColumnType::text;
                if (pieces[c].type == ColumnType::floating && s.types[c] == ColumnType::integer)
                    s.types[c] = ColumnType::floating;
            }
            s.chunks.push_back(std::move(pieces));
        }
        s.rows += rows;
    };
    InputFile file;
    open_input(file, path);
    // EXPECT_EQ takes s.rows by reference, so it is compared after the chunk calls have raised it.
    EXPECT_EQ(stream_events_file(std::move(file), sink, layout), s.rows);
    return s;
}

// Column `c` put together from the chunks, as the reader's column would hold it.
std::vector<double> column(const Streamed& s, std::size_t c) {
    std::vector<double> values;
    for (const std::vector<ColumnBuilder>& pieces : s.chunks) {
        const ColumnBuilder& piece = pieces[c];
        std::vector<double> part(piece.rows);
        // An integer column has integer pieces throughout, since one piece of another type would
        // have widened it. A floating column may still hold integer pieces, which go through
        // values_as_doubles too.
        if (s.types[c] == ColumnType::integer) {
            for (std::size_t i = 0; i < piece.rows; ++i)
                part[i] = static_cast<double>(piece.integers[i]);
        } else {
            values_as_doubles(piece, part.data());
        }
        values.insert(values.end(), part.begin(), part.end());
    }
    return values;
}

TEST(CsvStreamTest, ChunksPutTogetherAreTheColumnsTheReaderReads) {
    TempDir dir;
    const std::string path = dir.file("in.csv");
    std::string csv =
        "\xEF\xBB\xBF"
        "EventNumberDP,\"A, quoted\",B,Text,C\r\n";
    std::uint64_t seed = 3;
    for (int i = 1; i <= 3000; ++i) {
        csv += std::to_string(i) + "," + std::to_string(next_bits(seed) % 1000);
        // Until the 1.5 in row 2999, B holds whole numbers, so its early chunks are parsed before
        // anything shows that the column is floating. The -0 in row 5 watches the sign, which a
        // cast from an integer zero would lose.
        csv += i == 5 ? ",-0" : i == 2999 ? ",1.5" : "," + std::to_string(next_bits(seed) % 9);
        // This field is longer than max_kept_field_bytes and than many 64-byte chunks together.
        // The line break inside it puts each later row one physical line further down.
        csv += i == 40
                   ? ",\"a long text, with a comma and\nline break" + std::string(3000, 'x') + "\""
                   : ",w" + std::to_string(i % 7);
        csv += i % 11 == 0 ? "\r\n" : ",0.25\r\n";  // short lines: C missing
    }
    write_file(path, csv);
    const std::vector<std::string> patterns = {"EventNumberDP", "^A, quoted$", "^B$", "^C$"};
    const EventData read = read_events_file(path, patterns, ReadLayout{});

    for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        for (const ReadLayout& layout : {ReadLayout{64, 3}, ReadLayout{4096, 8}, ReadLayout{}}) {
            for (bool prepare : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " +
                             std::to_string(layout.chunk_bytes) + (prepare ? ", prepared" : ""));
                const Streamed s =
                    with_thread_limit(threads, [&] { return stream(path, layout, prepare); });
                EXPECT_EQ(s.rows, 3000u);
                EXPECT_EQ(s.names, (std::vector<std::string>{"EventNumberDP", "A, quoted", "B",
                                                             "Text", "C"}));
                if (prepare) {
                    EXPECT_GE(s.prepared, 1u);
                    continue;
                }
                EXPECT_EQ(s.types[3], ColumnType::text);
                EXPECT_EQ(s.types[2], ColumnType::floating);
                EXPECT_EQ(bits_of(column(s, 0)), bits_of(values_of(read.event_num_col)));
                // No pattern names Text, which is streamed column 3, so the reader has nothing to
                // compare it with; "^C$", pattern 3, is therefore column 4.
                const std::size_t streamed_column[] = {0, 1, 2, 4};  // of each pattern
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t c = streamed_column[k];
                    EXPECT_EQ(s.types[c], read.table.params[k].type) << c;
                    EXPECT_EQ(bits_of(column(s, c)), bits_of(values_of(read.table.params[k]))) << c;
                }
            }
        }
    }
}

TEST(CsvStreamTest, AFaultIsReportedAsTheReaderReportsIt) {
    TempDir dir;
    const std::string path = dir.file("in.csv");
    write_file(path, "EventNumberDP,A\n1,2\n2,3,4\n");
    std::string reader_report, stream_report;
    try {
        read_events_file(path, {"A"}, ReadLayout{});
    } catch (const RunFailure& failure) {
        reader_report = failure.what();
    }
    try {
        stream(path, ReadLayout{}, false);
    } catch (const RunFailure& failure) {
        stream_report = failure.what();
    }
    // Both reports start out empty and would match if neither call threw, so the streamed one must
    // first be shown to hold something.
    EXPECT_NE(stream_report, "");
    EXPECT_EQ(stream_report, reader_report);
}

}  // namespace
