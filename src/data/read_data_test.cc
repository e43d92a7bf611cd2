#include "data/read_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "run_failure.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::bits_of;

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
               "\xEF\xBB\xBF" "EventNumberDP,FSC-A,DAPI-A,EdU-A,Note\n"
               "1,100,2.5,7,first\n"
               "2,200,3.5,8,\"a, b\"\n"
               "3,300,4.5,9\n");
    std::ostringstream out;
    EventData data = read_data(path, {"EdU", "DAPI", "FSC-A", "EdU"}, out);
    EXPECT_EQ(out.str(), "\tReading Data...\n");
    EXPECT_EQ(data.table.num_events, 3u);
    EXPECT_EQ(data.feature_names,
              (std::vector<std::string>{"EdU-A", "DAPI-A", "FSC-A", "EdU-A"}));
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

TEST(ReadDataTest, FileLevelFailures) {
    struct Case {
        const char* name;
        std::string content;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"empty", "", "data.csv: no header line (the file is empty or holds only empty lines)"},
        {"empty lines", "\r\n\n\r", "data.csv: no header line (the file is empty or holds only "
                                    "empty lines)"},
        {"first data line too long", "EventNumberDP,A\n1,2,3\n",
         "data.csv: line 2 has 3 fields where the header has 2"},
        {"later line too long", "EventNumberDP,A\n1,2\n\n\"x\ny\",2,\n",
         "data.csv: line 4 has 3 fields where the header has 2"},
        {"invalid UTF-8", "EventNumberDP,A\n1,\xC0\x80\n", "data.csv: line 2, field 2: invalid UTF-8"},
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
        {"bad bytes at the end before missing event numbers", no_event_numbers + "3,\xFF\n",
         {"*"}, "data.csv: line 3, field 2: invalid UTF-8"},
        {"long last line before a bad pattern", good + "3,4,5\n", {"*"},
         "data.csv: line 3 has 3 fields where the header has 2"},
        {"unterminated quote before a bad pattern", good + "\"3,4\n", {"*"},
         "data.csv: line 3, field 1: the quoted field is not closed before the end of the file"},
        {"missing event numbers before a bad pattern", no_event_numbers, {"*"},
         "data.csv: no column is named EventNumberDP"},
        {"first failing pattern wins", good, {"A", "B", "*"},
         "pattern 'B': no column name matches"},
        {"invalid after a match", good, {"A", "(A"},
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
