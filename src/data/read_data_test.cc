#include "data/csv/csv_reader.h"
#include "data/read_data.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fifo_writer.h"
#include "parallel/thread_limit.h"
#include "read_hook.h"
#include "run_failure.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::bits_of;

using testing_support::FifoWriter;
using testing_support::pieces_of;
using testing_support::ReadHook;
using testing_support::TempDir;
using testing_support::write_file;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Everything read_data returns, compared field by field (NaN equal to NaN).
void expect_same_column(const Column& a, const Column& b, const std::string& what,
                        bool same_lines = true) {
    EXPECT_EQ(a.name, b.name) << what;
    EXPECT_EQ(a.type, b.type) << what;
    EXPECT_EQ(a.integers, b.integers) << what;
    EXPECT_EQ(bits_of(a.doubles), bits_of(b.doubles)) << what;
    EXPECT_EQ(a.texts, b.texts) << what;
    if (same_lines) {
        EXPECT_EQ(a.first_text_line, b.first_text_line) << what;
    }
    EXPECT_EQ(a.first_text_value, b.first_text_value) << what;
}

void expect_same_data(const EventData& a, const EventData& b, const std::string& what,
                      bool same_lines = true) {
    EXPECT_EQ(a.table.num_events, b.table.num_events) << what;
    EXPECT_EQ(a.feature_names, b.feature_names) << what;
    ASSERT_EQ(a.table.params.size(), b.table.params.size()) << what;
    for (std::size_t i = 0; i < a.table.params.size(); ++i)
        expect_same_column(a.table.params[i], b.table.params[i], what, same_lines);
    expect_same_column(a.event_num_col, b.event_num_col, what, same_lines);
}

// The report read_data gives for `content` and `patterns`, or "" when it succeeds.
std::string failure_of(const std::string& content, const std::vector<std::string>& patterns) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, content);
    try {
        read_events_file(path, patterns, 7);
    } catch (const RunFailure& e) {
        std::string message = e.what();
        if (message.rfind(path, 0) == 0) message.replace(0, path.size(), "data.csv");
        return message;
    }
    return "";
}

TEST(ReadDataTest, TakesEventNumbersAndPatternsInOrder) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path,
               "\xEF\xBB\xBF"
               "EventNumberDP,FSC-A,DAPI-A,EdU-A,Note\n"
               "1,100,2.5,7,first\n"
               "2,200,3.5,8,\"a, b\"\n"
               "3,300,4.5,9\n");
    std::ostringstream out;
    EventData data = read_data(path, {"EdU", "DAPI", "FSC-A", "EdU"}, out);
    EXPECT_EQ(out.str(), "\tReading Data...\n");
    EXPECT_EQ(data.table.num_events, 3u);
    EXPECT_EQ(data.feature_names, (std::vector<std::string>{"EdU-A", "DAPI-A", "FSC-A", "EdU-A"}));
    ASSERT_EQ(data.table.params.size(), 4u);
    const Column& edu = data.table.params[0];
    EXPECT_EQ(edu.name, "EdU-A");
    EXPECT_EQ(edu.type, ColumnType::integer);
    EXPECT_EQ(edu.integers, (std::vector<std::int64_t>{7, 8, 9}));
    EXPECT_EQ(data.table.params[1].type, ColumnType::floating);
    EXPECT_EQ(data.table.params[1].doubles, (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_EQ(data.table.params[2].integers, (std::vector<std::int64_t>{100, 200, 300}));
    expect_same_column(data.table.params[3], edu, "a column chosen twice");
    EXPECT_EQ(data.event_num_col.name, "EventNumberDP");
    EXPECT_EQ(data.event_num_col.type, ColumnType::integer);
    EXPECT_EQ(data.event_num_col.integers, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(data.event_num_col.texts.empty());
}

TEST(ReadDataTest, EventNumberColumnKeepsItsType) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, "EventNumberDP,X\n17,1\n,2\n19,3\n");
    EventData missing = read_events_file(path, {"X"}, 1 << 20);
    EXPECT_EQ(missing.event_num_col.type, ColumnType::floating);
    EXPECT_EQ(bits_of(missing.event_num_col.doubles), bits_of({17, nan_value, 19}));

    write_file(path, "EventNumberDP,X\n 17 ,1\nNA,2\n\"e-19\",3\n\"1\"\"2\"\n");
    EventData text = read_events_file(path, {"X"}, 1 << 20);
    EXPECT_EQ(text.event_num_col.type, ColumnType::text);
    EXPECT_EQ(text.event_num_col.texts,
              (std::vector<std::optional<std::string>>{" 17 ", std::nullopt, "e-19", "1\"2"}));
    EXPECT_EQ(text.table.params[0].type, ColumnType::floating);  // the short last line

    // Selected as a parameter too, the event numbers come with their texts.
    EventData both = read_events_file(path, {"Event"}, 1 << 20);
    expect_same_column(both.table.params[0], both.event_num_col, "selected event numbers");
}

TEST(ReadDataTest, TextParameterIsReportedNotKept) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, "EventNumberDP,X,Y\n1,2,3\n2,\"multi\nline\",4\n3,high,5\n");
    EventData data = read_events_file(path, {"X", "Y"}, 1 << 20);
    const Column& x = data.table.params[0];
    EXPECT_EQ(x.type, ColumnType::text);
    EXPECT_EQ(x.first_text_line, 3u);
    EXPECT_EQ(x.first_text_value, "multi\nline");
    EXPECT_TRUE(x.texts.empty());
    EXPECT_EQ(data.table.params[1].integers, (std::vector<std::int64_t>{3, 4, 5}));
}

TEST(ReadDataTest, ShortLinesAndLinesOfCommasAreEventsWithMissingCells) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, "EventNumberDP,A,B\n1,2,3\n2\n,,\n4,5,6\n");
    EventData data = read_events_file(path, {"A", "B"}, 1 << 20);
    EXPECT_EQ(data.table.num_events, 4u);
    EXPECT_EQ(bits_of(data.table.params[0].doubles), bits_of({2, nan_value, nan_value, 5}));
    EXPECT_EQ(bits_of(data.table.params[1].doubles), bits_of({3, nan_value, nan_value, 6}));
    EXPECT_EQ(bits_of(data.event_num_col.doubles), bits_of({1, 2, nan_value, 4}));
}

TEST(ReadDataTest, HeaderWithoutEvents) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, "\n\nA,EventNumberDP\n\n");
    EventData data = read_events_file(path, {"", "Event"}, 1 << 20);
    EXPECT_EQ(data.table.num_events, 0u);
    EXPECT_EQ(data.feature_names, (std::vector<std::string>{"A", "EventNumberDP"}));
    EXPECT_EQ(data.table.params[0].type, ColumnType::integer);
    EXPECT_TRUE(data.table.params[0].integers.empty());
    EXPECT_EQ(data.event_num_col.type, ColumnType::integer);
}

TEST(ReadDataTest, RepeatedAndEmptyNamesStayAsWritten) {
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, "A,EventNumberDP,A,,EventNumberDP\n1,2,3,4,5\n");
    EventData data = read_events_file(path, {"^A$", "^$"}, 1 << 20);
    EXPECT_EQ(data.feature_names, (std::vector<std::string>{"A", ""}));
    EXPECT_EQ(data.table.params[0].integers, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(data.table.params[1].integers, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(data.event_num_col.integers, (std::vector<std::int64_t>{2}));
}

TEST(ReadDataTest, LineEndsAndEmptyLinesDoNotChangeTheEvents) {
    const std::string lf = "EventNumberDP,\"A\",B\n1,2.5,x\n2,,\"y\nz\"\n3,-0,\n";
    std::string crlf, cr, spaced = "\n\n";
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
        spaced += c == '\n' ? std::string("\n\n") : std::string(1, c);
    }
    // The quoted line break is part of a value, so it keeps its own form.
    auto restore_quoted = [](std::string s, const std::string& from) {
        s.replace(s.find("y" + from), from.size() + 1, "y\n");
        return s;
    };
    crlf = restore_quoted(crlf, "\r\n");
    cr = restore_quoted(cr, "\r");
    spaced = restore_quoted(spaced, "\n\n");
    TempDir dir;
    write_file(dir.file("lf.csv"), lf);
    EventData expected = read_events_file(dir.file("lf.csv"), {"A", "B"}, 1 << 20);
    for (const auto& [name, content] : {std::pair{"crlf", crlf}, {"cr", cr}, {"spaced", spaced}}) {
        const std::string path = dir.file(std::string(name) + ".csv");
        write_file(path, content);
        EventData data = read_events_file(path, {"A", "B"}, 1 << 20);
        // Empty lines move the later lines down, and so the line of the first text.
        expect_same_data(data, expected, name, std::string(name) != "spaced");
    }
    EXPECT_TRUE(std::signbit(expected.table.params[0].doubles[2]));
    EXPECT_EQ(expected.table.params[1].first_text_line, 2u);
}

TEST(ReadDataTest, SameEventsAtEveryBufferSize) {
    std::ostringstream csv;
    SampleOptions options;
    options.events = 300;
    options.extra_columns = 3;
    write_sample(csv, options);
    // Quoted cells, a long field and a line end in a value cross the chunk boundaries too.
    std::string content = csv.str() + "\"301\"," + std::string(5000, '1') + ".5\r\n";
    TempDir dir;
    const std::string path = dir.file("sample.csv");
    write_file(path, content);
    const std::vector<std::string> patterns = {sample_dna_channel, sample_s_marker_channel,
                                               sample_mitosis_channel, "Event"};
    EventData expected = read_events_file(path, patterns, 1 << 20);
    EXPECT_EQ(expected.table.num_events, 301u);
    for (std::size_t size : {1u, 2u, 3u, 7u, 64u, 1000u, 4096u}) {
        expect_same_data(read_events_file(path, patterns, size), expected,
                         "buffer " + std::to_string(size));
    }
}

// Chunk and window sizes that put boundaries inside every kind of token:
// line ends, CRLF pairs, doubled quotes, quoted line breaks, multi-byte
// characters; windows of a few chunks, so that records run across windows.
const std::vector<ReadLayout> tiny_layouts = {{1, 2}, {2, 3},  {3, 2},  {5, 8},
                                              {7, 3}, {16, 4}, {64, 8}, {1000, 3}};

EventData read_on_threads(std::size_t threads, const std::string& path,
                          const std::vector<std::string>& patterns, const ReadLayout& layout) {
    return with_thread_limit(threads, [&] { return read_events_file(path, patterns, layout); });
}

// An export with everything the dialect allows in it: a byte-order mark,
// LF, CRLF and CR line ends, empty lines, quoted commas, quotes and line
// breaks of each kind, multi-byte characters, short lines, a line of commas,
// negative zeros, a column that turns floating late and, when
// `text_event_number` is set, an event number that is text near the end.
std::string everything_export(bool text_event_number) {
    std::string s =
        "\xEF\xBB\xBF"
        "EventNumberDP,A,\"B \"\"x\"\"\",Note,C\r\n";
    const char* const notes[] = {"\"multi\nline\"",
                                 "\"cr\r\nlf\"",
                                 "\xC2\xB5\xE6\x97\xA5\xF0\x9F\x98\x80",
                                 "\"a,b\"\"c\"",
                                 "",
                                 "\"x\ry\xE2\x82\xAC\""};
    const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
    for (int i = 1; i <= 160; ++i) {
        const std::string number =
            text_event_number && i == 150 ? "e150" : (i == 90 ? "\"90\"" : std::to_string(i));
        std::string line;
        if (i == 50) {
            line = ",,,,";
        } else if (i % 11 == 0) {
            line = number + "," + std::to_string(i * 3);  // a short line
        } else {
            line = number + "," + std::to_string(i * 3) + "," +
                   (i % 7 == 0 ? std::string("-0") : std::to_string(i) + ".25") + "," +
                   notes[i % 6] + "," + (i == 120 ? std::string() : std::to_string(i % 5));
        }
        s += line + (i == 160 ? "" : ends[i % 5]);
    }
    return s;
}

TEST(ReadDataTest, SameEventsAtEveryLayoutAndThreadCount) {
    std::ostringstream csv;
    SampleOptions options;
    options.events = 300;
    options.extra_columns = 3;
    write_sample(csv, options);
    const std::string sample = csv.str() + "\"301\"," + std::string(5000, '1') + ".5\r\n";
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> patterns;
    };
    const std::vector<Case> cases = {
        {"sample",
         sample,
         {sample_dna_channel, sample_s_marker_channel, sample_mitosis_channel, "Event"}},
        {"everything", everything_export(false), {"^A$", "B", "Note", "C", "Event"}},
        {"text event number", everything_export(true), {"C", "^A$", "Event"}},
    };
    TempDir dir;
    const std::string path = dir.file("events.csv");
    for (const Case& c : cases) {
        write_file(path, c.content);
        // The reference: every line in order, through one chunk at a time.
        const EventData expected = read_events_file(path, c.patterns, std::size_t{1} << 20);
        for (std::size_t threads : {1u, 2u, 3u, 8u}) {
            for (const ReadLayout& layout : tiny_layouts) {
                expect_same_data(read_on_threads(threads, path, c.patterns, layout), expected,
                                 std::string(c.name) + ", " + std::to_string(threads) +
                                     " threads, chunks of " + std::to_string(layout.chunk_bytes) +
                                     " x " + std::to_string(layout.window_chunks));
            }
            // Windows sized from the thread count.
            expect_same_data(read_on_threads(threads, path, c.patterns, ReadLayout{64, 0}),
                             expected, std::string(c.name) + ", own windows");
        }
    }
    write_file(path, everything_export(true));
    const EventData text = read_events_file(path, {"Note", "C"}, std::size_t{1} << 20);
    EXPECT_EQ(text.table.num_events, 160u);
    EXPECT_EQ(text.event_num_col.type, ColumnType::text);
    EXPECT_EQ(text.event_num_col.texts[89], "90");
    EXPECT_EQ(text.event_num_col.texts[149], "e150");
    EXPECT_EQ(text.table.params[0].first_text_value, "cr\r\nlf");
    EXPECT_EQ(text.table.params[1].type, ColumnType::floating);
    EXPECT_TRUE(std::isnan(text.table.params[1].doubles[119]));
}

// Lines for a file whose physical line numbers a test must know.
struct NumberedLines {
    std::string text = "EventNumberDP,A,B\n";
    std::size_t next_line = 2;
    // Appends `count` good data lines, some with quoted line breaks.
    void good(int count) {
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 0) {
                text += std::to_string(i) + ",\"1\n2\",3\n";
                next_line += 2;
            } else {
                text += std::to_string(i) + ",\"4\"\"\",5\r\n";
                next_line += 1;
            }
        }
    }
    // Appends `line` (with its line end) and returns the line it begins on.
    std::size_t add(const std::string& line) {
        const std::size_t at = next_line;
        text += line;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\r' || (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')))
                ++next_line;
        }
        return at;
    }
};

TEST(ReadDataTest, FirstFaultInFileOrderAtEveryLayoutAndThreadCount) {
    struct Case {
        const char* name;
        std::string content;
        std::string failure;  // after "data.csv: "
    };
    std::vector<Case> cases;
    {
        NumberedLines f;
        f.good(30);
        const std::size_t at = f.add("7,4\"1,2\n");
        f.good(30);
        f.add("8,\xFF,2\n");
        f.add("9,1,2,3\n");
        cases.push_back(
            {"stray quote before a bad byte and a long line", f.text,
             "line " + std::to_string(at) + ", field 2: quotation mark inside an unquoted field"});
    }
    {
        NumberedLines f;
        f.good(40);
        const std::size_t at = f.add("7,\"a\nb\xC3\x28\",2\n");
        f.add("7,4\"1,2\n");
        cases.push_back({"bad byte on the second line of a quoted field", f.text,
                         "line " + std::to_string(at + 1) + ", field 2: invalid UTF-8"});
    }
    {
        NumberedLines f;
        f.good(25);
        const std::size_t at = f.add("9,1,2,\"3\n4\"\r\n");
        f.good(10);
        f.add("8,\xFF,2\n");
        cases.push_back({"long line before a bad byte", f.text,
                         "line " + std::to_string(at) + " has 4 fields where the header has 3"});
    }
    {
        // A stray quote flips the quote parity of everything after it; the
        // chunks after it read nonsense, but its own chunk reports it first.
        NumberedLines f;
        f.good(20);
        const std::size_t at = f.add("1,ab\"c,2\n");
        for (int i = 0; i < 30; ++i) f.add("2,\"x\ny,z\",3\n4,\"\",\xFF\n");
        cases.push_back(
            {"stray quote that shifts the parity after it", f.text,
             "line " + std::to_string(at) + ", field 2: quotation mark inside an unquoted field"});
    }
    {
        NumberedLines f;
        f.good(33);
        const std::size_t at = f.add("5,\"ab\"c,2\n");
        f.add("6,1,2,3\n");
        cases.push_back(
            {"text after a closing quote", f.text,
             "line " + std::to_string(at) + ", field 2: text after the closing quotation mark"});
    }
    {
        NumberedLines f;
        f.good(37);
        const std::size_t at = f.add("5,1,\"2\n3\n4");
        cases.push_back(
            {"quoted field open at the end", f.text,
             "line " + std::to_string(at) +
                 ", field 3: the quoted field is not closed before the end of the file"});
    }
    {
        NumberedLines f;
        f.good(37);
        const std::size_t at = f.add("5,1,2\xE2\x82");
        cases.push_back({"character cut short by the end", f.text,
                         "line " + std::to_string(at) + ", field 3: invalid UTF-8"});
    }
    // A kept field longer than any event number or value is a fault at its
    // byte 1025, whatever follows in it; faults before that byte come first.
    const std::string too_long =
        ": the field is longer than any event number or value (more than 1024 bytes)";
    {
        NumberedLines f;
        f.good(30);
        const std::size_t at = f.add(std::string(5000, '\0'));
        cases.push_back({"an event number of NUL bytes to the end of the file", f.text,
                         "line " + std::to_string(at) + ", field 1" + too_long});
    }
    {
        NumberedLines f;
        f.good(20);
        const std::size_t at = f.add("7,\"" + std::string(3000, '\n') + "\",2\n");
        f.good(5);
        cases.push_back({"a quoted value of line breaks", f.text,
                         "line " + std::to_string(at) + ", field 2" + too_long});
    }
    {
        NumberedLines f;
        f.good(20);
        const std::size_t at = f.add("7," + std::string(1500, '1') + "\xFF,2\n");
        cases.push_back({"a bad byte after the limit", f.text,
                         "line " + std::to_string(at) + ", field 2" + too_long});
    }
    {
        NumberedLines f;
        f.good(20);
        const std::size_t at = f.add("7,\"" + std::string(1100, '"') + "\",2\n");
        cases.push_back({"doubled quotes count as written", f.text,
                         "line " + std::to_string(at) + ", field 2" + too_long});
    }
    {
        NumberedLines f;
        f.good(20);
        const std::size_t at = f.add("7,1\"" + std::string(2000, '1') + ",2\n");
        cases.push_back(
            {"a stray quote before the limit", f.text,
             "line " + std::to_string(at) + ", field 2: quotation mark inside an unquoted field"});
    }
    {
        NumberedLines f;
        f.good(20);
        const std::size_t at = f.add("\xFF," + std::string(2000, '1') + ",2\n");
        cases.push_back({"a bad byte in an earlier field", f.text,
                         "line " + std::to_string(at) + ", field 1: invalid UTF-8"});
    }
    TempDir dir;
    const std::string path = dir.file("data.csv");
    for (const Case& c : cases) {
        write_file(path, c.content);
        for (std::size_t threads : {1u, 3u, 8u}) {
            for (const ReadLayout& layout : tiny_layouts) {
                std::string message;
                try {
                    read_on_threads(threads, path, {"A"}, layout);
                } catch (const RunFailure& e) {
                    message = e.what();
                }
                EXPECT_EQ(message, path + ": " + c.failure)
                    << c.name << ", " << threads << " threads, chunks of " << layout.chunk_bytes
                    << " x " << layout.window_chunks;
            }
        }
    }
}

// The longest kept fields allowed are read as they are, and a column no
// pattern chose may hold fields of any length.
TEST(ReadDataTest, KeptFieldsUpToTheLimitAndLongFieldsElsewhere) {
    const std::string event_number(1024, 'e');
    const std::string value = "1.5" + std::string(1021, '0');
    const std::string note(100000, 'n');
    const std::string quoted_note = "\"" + std::string(50000, '\n') + "\"";
    const std::string content = "EventNumberDP,Note,A,Other\n" + event_number + "," + note + "," +
                                value + "," + quoted_note + "\n2," + quoted_note + ",7," + note +
                                "\n";
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, content);
    for (std::size_t threads : {1u, 3u}) {
        for (const ReadLayout& layout :
             {ReadLayout{7, 3}, ReadLayout{4096, 8}, ReadLayout{1 << 20, 0}}) {
            const EventData data = read_on_threads(threads, path, {"^A$"}, layout);
            ASSERT_EQ(data.table.num_events, 2u);
            ASSERT_EQ(data.event_num_col.type, ColumnType::text);
            EXPECT_EQ(data.event_num_col.texts[0], event_number);
            EXPECT_EQ(data.event_num_col.texts[1], "2");
            ASSERT_EQ(data.table.params[0].type, ColumnType::floating);
            EXPECT_EQ(data.table.params[0].doubles, (std::vector<double>{1.5, 7.0}));
        }
    }
}

TEST(ReadDataTest, LongHeaderAndLongLinesAtEveryLayout) {
    // A header and lines far longer than the window, names chosen at its far
    // end, and a line with far more fields than the header, counted whole.
    std::string header = "EventNumberDP";
    std::string line_end;
    for (int i = 0; i < 3000; ++i) {
        header.append(",c").append(std::to_string(i));
        line_end.append(",").append(std::to_string(i % 10));
    }
    header += ",\"Last \"\"one\"\"\"\r\n";
    std::string content = header;
    for (int event = 1; event <= 3; ++event) {
        content.append(std::to_string(event)).append(line_end).append(",");
        content.append(std::to_string(event * 100)).append("\n");
    }
    const std::vector<std::string> patterns = {"^c2999$", "Last", "^c0$"};
    TempDir dir;
    const std::string path = dir.file("data.csv");
    write_file(path, content);
    for (std::size_t threads : {1u, 3u}) {
        for (const ReadLayout& layout :
             {ReadLayout{7, 3}, ReadLayout{64, 8}, ReadLayout{1 << 20, 0}}) {
            const EventData data = read_on_threads(threads, path, patterns, layout);
            EXPECT_EQ(data.feature_names,
                      (std::vector<std::string>{"c2999", "Last \"one\"", "c0"}));
            EXPECT_EQ(data.table.params[0].integers, (std::vector<std::int64_t>{9, 9, 9}));
            EXPECT_EQ(data.table.params[1].integers, (std::vector<std::int64_t>{100, 200, 300}));
            EXPECT_EQ(data.table.params[2].name, "c0");
            EXPECT_EQ(data.event_num_col.integers, (std::vector<std::int64_t>{1, 2, 3}));
        }
    }
    std::string too_long = "4";
    for (int i = 0; i < 8999; ++i) too_long += ",1";
    write_file(path, content + too_long + "\n");
    for (std::size_t threads : {1u, 3u}) {
        try {
            read_on_threads(threads, path, patterns, ReadLayout{64, 8});
            ADD_FAILURE() << "a line longer than the header was read";
        } catch (const RunFailure& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + ": line 5 has 9000 fields where the header has 3002");
        }
    }
}

void append_to(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

TEST(ReadDataTest, InputThatChangesWhileItIsReadEndsTheRun) {
    std::string content = "EventNumberDP,A,B\n";
    for (int i = 1; i <= 200; ++i) {
        content += std::to_string(3083000 + i) + "," + std::to_string(50000 + i) + ".00," +
                   (i == 150 ? "\"a\nb\nc\"" : "7") + "\n";
    }
    const std::size_t size = content.size();
    const std::size_t quoted = content.find("\"a\n") + 3;  // inside the quoted field
    struct Case {
        const char* name;
        // Changes the file when `bytes_read` of it have been read.
        std::function<void(const std::string& path, std::uint64_t bytes_read)> change;
        std::string report;  // after "<path>: the input changed while it was read ("
    };
    const std::vector<Case> cases = {
        {"appended mid-line during the read",
         [](const std::string& p, std::uint64_t read) {
             if (read == 128) append_to(p, "3083201,507");
         },
         "its size went from " + std::to_string(size) + " to " + std::to_string(size + 11) +
             " bytes)"},
        {"appended after the last block",
         [size](const std::string& p, std::uint64_t read) {
             if (read == size) append_to(p, "1\n");
         },
         "its size went from " + std::to_string(size) + " to " + std::to_string(size + 2) +
             " bytes)"},
        {"truncated during the read",
         [](const std::string& p, std::uint64_t read) {
             if (read == 128) ::truncate(p.c_str(), 1000);
         },
         "its size went from " + std::to_string(size) + " to 1000 bytes)"},
        {"truncated inside a quoted field",
         [quoted](const std::string& p, std::uint64_t read) {
             if (read == 128) ::truncate(p.c_str(), static_cast<off_t>(quoted));
         },
         "its size went from " + std::to_string(size) + " to " + std::to_string(quoted) +
             " bytes)"},
        {"rewritten in place",
         [](const std::string& p, std::uint64_t read) {
             if (read == 128) testing_support::rewrite_in_place(p, 200, "9");
         },
         "it was modified)"},
    };
    TempDir dir;
    const std::string path = dir.file("data.csv");
    for (const Case& c : cases) {
        write_file(path, content);
        for (std::size_t threads : {1u, 3u}) {
            ReadHook hook(c.change);
            std::string message;
            try {
                read_on_threads(threads, path, {"A", "B"}, ReadLayout{64, 2});
            } catch (const RunFailure& e) {
                message = e.what();
            }
            EXPECT_EQ(message, path + ": the input changed while it was read (" + c.report)
                << c.name << ", " << threads << " threads";
            write_file(path, content);
        }
    }
    // Unchanged, the same file reads as it is.
    ReadHook hook([](const std::string&, std::uint64_t) {});
    EXPECT_EQ(read_events_file(path, {"A"}, ReadLayout{64, 2}).table.num_events, 200u);
}

TEST(ReadDataTest, FifoIsReadToItsEnd) {
    const std::string content = everything_export(false);
    TempDir dir;
    write_file(dir.file("events.csv"), content);
    const std::vector<std::string> patterns = {"^A$", "Note", "Event"};
    const EventData expected =
        read_events_file(dir.file("events.csv"), patterns, std::size_t{1} << 20);
    const std::string fifo = dir.file("events.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const ReadLayout& layout : {ReadLayout{7, 3}, ReadLayout{1 << 20, 0}}) {
        // A writer that hands the text over in pieces, as an export in progress would.
        FifoWriter writer(fifo, pieces_of(content, 333));
        EventData data = read_on_threads(3, fifo, patterns, layout);
        writer.join();
        expect_same_data(data, expected, "fifo, chunks of " + std::to_string(layout.chunk_bytes));
    }
}

TEST(ReadDataTest, FileLevelFailures) {
    struct Case {
        const char* name;
        std::string content;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"empty", "", "data.csv: no header line (the file is empty or holds only empty lines)"},
        {"empty lines", "\r\n\n\r",
         "data.csv: no header line (the file is empty or holds only "
         "empty lines)"},
        {"first data line too long", "EventNumberDP,A\n1,2,3\n",
         "data.csv: line 2 has 3 fields where the header has 2"},
        {"later line too long", "EventNumberDP,A\n1,2\n\n\"x\ny\",2,\n",
         "data.csv: line 4 has 3 fields where the header has 2"},
        {"invalid UTF-8", "EventNumberDP,A\n1,\xC0\x80\n",
         "data.csv: line 2, field 2: invalid UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.content, {"A"}), c.failure) << c.name;
}

TEST(ReadDataTest, FailureOrder) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> patterns;
        std::string failure;
    };
    const std::string no_event_numbers = "Events,A\n1,2\n";
    const std::string good = "EventNumberDP,A\n1,2\n";
    const std::vector<Case> cases = {
        {"bad bytes at the end before missing event numbers",
         no_event_numbers + "3,\xFF\n",
         {"*"},
         "data.csv: line 3, field 2: invalid UTF-8"},
        {"long last line before a bad pattern",
         good + "3,4,5\n",
         {"*"},
         "data.csv: line 3 has 3 fields where the header has 2"},
        {"unterminated quote before a bad pattern",
         good + "\"3,4\n",
         {"*"},
         "data.csv: line 3, field 1: the quoted field is not closed before the end of the file"},
        {"missing event numbers before a bad pattern",
         no_event_numbers,
         {"*"},
         "data.csv: no column is named EventNumberDP"},
        {"first failing pattern wins",
         good,
         {"A", "B", "*"},
         "pattern 'B' matches no column; the 2 columns are 'EventNumberDP', 'A'"},
        {"invalid after a match",
         good,
         {"A", "(A"},
         "pattern '(A': invalid regular expression: missing closing parenthesis at offset 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.content, c.patterns), c.failure) << c.name;
}

TEST(ReadDataTest, ProgressLineComesBeforeOpening) {
    TempDir dir;
    std::ostringstream out;
    const std::string path = dir.file("absent.csv");
    try {
        read_data(path, {"A"}, out);
        ADD_FAILURE() << "read a file that is not there";
    } catch (const RunFailure& e) {
        EXPECT_EQ(std::string(e.what()), path + ": cannot open: No such file or directory");
    }
    EXPECT_EQ(out.str(), "\tReading Data...\n");
    EXPECT_THROW(read_data(dir.path.string(), {"A"}, out), RunFailure);

    if (::geteuid() != 0) {  // rights do not stop the superuser
        const std::string locked = dir.file("locked.csv");
        write_file(locked, "EventNumberDP\n1\n");
        ::chmod(locked.c_str(), 0);
        EXPECT_THROW(read_data(locked, {"E"}, out), RunFailure);
    }
}

}  // namespace
