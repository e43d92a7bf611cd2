/*
 * Checks the CSV scanner through the window that feeds it: small inputs are written to a temporary
 * file, read back record by record, and compared with the expected starting lines and field texts,
 * or with the start of a failure message. The dialect and malformed-input tables run once per
 * buffer size, so one expectation covers both a record seen whole and one scanned again after more
 * bytes arrive. A result that changes with the buffer size therefore fails its case. The remaining
 * tests cover field line numbers, a record far larger than its buffer, and paths that cannot be
 * opened as files.
 */
#include "data/csv/csv_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/csv/read_window.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

// An owning copy of a scanned record, so that results outlive the window's bytes. The defaulted
// comparison makes a wrong line number fail a case even when the texts agree.
struct Record {
    std::size_t line;
    std::vector<std::string> fields;
    bool operator==(const Record&) const = default;
};

// Lets GoogleTest print readable records on a mismatch; it has to stay in the namespace of Record
// to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& o, const Record& r) {
    o << "{line " << r.line << ":";
    for (const std::string& f : r.fields) o << " [" << f << "]";
    return o << "}";
}

// Reads to the end of the file and lets a RunFailure pass through to the caller, which the
// malformed-input test relies on.
std::vector<Record> scan_all(const std::string& path, std::size_t buffer_size) {
    ReadWindow window;
    open_window(window, path, buffer_size, buffer_size);
    CsvRecord record;
    std::vector<Record> records;
    while (next_record(window, record)) {
        Record r{record.line, {}};
        // Fields point into the window's bytes, which later reads may replace, so each text is
        // copied before the next call. view() does not undo doubled quotes, yet the tables expect
        // them undone, so next_record has to deliver them that way.
        for (const CsvField& f : record.fields) r.fields.emplace_back(f.view());
        records.push_back(std::move(r));
    }
    return records;
}

// Buffer sizes that put chunk boundaries inside every kind of token: line
// ends, CRLF pairs, doubled quotes, multi-byte characters, the byte-order mark.
const std::vector<std::size_t> buffer_sizes = {1, 2, 3, 4, 5, 7, 13, 64, std::size_t{1} << 20};

struct DialectCase {
    const char* name;
    std::string input;
    std::vector<Record> expected;
};

TEST(CsvScannerTest, DialectAtEveryBufferSize) {
    const std::vector<DialectCase> cases = {
        {"lf", "a,b\n1,2\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"no final line end", "a,b\n1,2", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"crlf", "a,b\r\n1,2\r\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"cr", "a,b\r1,2\r", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a,b\n1,2\n",
         {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"mark later is content", "a\xEF\xBB\xBF\n", {{1, {"a\xEF\xBB\xBF"}}}},
        {"empty lines anywhere",
         "\n\r\n\ra,b\n\n1,2\n\r\n\r3,4",
         {{4, {"a", "b"}}, {6, {"1", "2"}}, {9, {"3", "4"}}}},
        {"line of commas", "a,b,c\n,,\n", {{1, {"a", "b", "c"}}, {2, {"", "", ""}}}},
        {"trailing comma", "a,\n", {{1, {"a", ""}}}},
        {"spaces kept", " a , b \n", {{1, {" a ", " b "}}}},
        {"quoted comma and quotes", "\"a,b\",\"c\"\"d\",\"\"\"\"\n", {{1, {"a,b", "c\"d", "\""}}}},
        {"empty quoted", "\"\",x\n", {{1, {"", "x"}}}},
        {"quoted line breaks count as lines",
         "x,\"l1\nl2\r\nl3\rl4\",y\nz\n",
         {{1, {"x", "l1\nl2\r\nl3\rl4", "y"}}, {5, {"z"}}}},
        {"quoted at end of file", "a,\"b\"", {{1, {"a", "b"}}}},
        {"quoted before crlf", "\"a\"\r\n\"b\"\r", {{1, {"a"}}, {2, {"b"}}}},
        {"multi-byte characters",
         "\xC2\xB5,\xE6\x97\xA5,\xF0\x9F\x98\x80\n\"\xC2\xB5\"\n",
         {{1, {"\xC2\xB5", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}}, {2, {"\xC2\xB5"}}}},
        {"largest code point", "\xF4\x8F\xBF\xBF\n", {{1, {"\xF4\x8F\xBF\xBF"}}}},
        {"only empty lines", "\n\r\n\r", {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"empty file", "", {}},
    };
    TempDir dir;
    for (const DialectCase& c : cases) {
        const std::string path = dir.file("in.csv");
        write_file(path, c.input);
        // With size 1 a closing quotation mark can be the last buffered byte; the scanner must
        // then ask for more, since a second mark would make it a doubled one.
        for (std::size_t size : buffer_sizes) {
            EXPECT_EQ(scan_all(path, size), c.expected) << c.name << ", buffer " << size;
        }
    }
}

TEST(CsvScannerTest, FieldLinesFollowQuotedLineBreaks) {
    TempDir dir;
    write_file(dir.file("in.csv"), "\"a\nb\",c\n\"d\r\n\",\ne\n");
    ReadWindow window;
    open_window(window, dir.file("in.csv"), 3, 3);
    CsvRecord record;
    ASSERT_TRUE(next_record(window, record));
    ASSERT_EQ(record.fields.size(), 2u);
    EXPECT_EQ(record.fields[0].line, 1u);
    EXPECT_EQ(record.fields[1].line, 2u);
    ASSERT_TRUE(next_record(window, record));
    EXPECT_EQ(record.line, 3u);
    EXPECT_EQ(record.fields[1].line, 4u);
    ASSERT_TRUE(next_record(window, record));
    EXPECT_EQ(record.line, 5u);
}

TEST(CsvScannerTest, RecordLargerThanBufferGrowsIt) {
    TempDir dir;
    // The second record takes 200,006 bytes with its line end and is read from a 16-byte start, so
    // the buffer has to grow until the record lies in one piece. This is also the only input here
    // long enough for the scanner's 64-byte word-wise search; shorter remainders are checked byte
    // by byte.
    const std::string big(100000, 'x');
    write_file(dir.file("in.csv"), "a,b\n" + big + ",\"" + big + "\"\"\"\n1,2\n");
    std::vector<Record> expected = {{1, {"a", "b"}}, {2, {big, big + "\""}}, {3, {"1", "2"}}};
    EXPECT_EQ(scan_all(dir.file("in.csv"), 16), expected);
}

struct ErrorCase {
    const char* name;
    std::string input;
    std::string message;  // after "<path>: "
};

TEST(CsvScannerTest, MalformedInputNamesLineAndField) {
    const std::vector<ErrorCase> cases = {
        {"stray byte", "a,\xFF\n", "line 1, field 2: invalid UTF-8"},
        {"lone continuation", "a\n\x80", "line 2, field 1: invalid UTF-8"},
        {"overlong two bytes", "\xC0\xAF", "line 1, field 1: invalid UTF-8"},
        {"overlong two bytes C1", "\xC1\xBF", "line 1, field 1: invalid UTF-8"},
        {"overlong three bytes", "x,y,\xE0\x80\xAF", "line 1, field 3: invalid UTF-8"},
        {"overlong four bytes", "\xF0\x80\x80\xAF", "line 1, field 1: invalid UTF-8"},
        {"surrogate", "\xED\xA0\x80", "line 1, field 1: invalid UTF-8"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "line 1, field 1: invalid UTF-8"},
        {"lead F5", "\xF5\x80\x80\x80", "line 1, field 1: invalid UTF-8"},
        {"cut short at end", "a\xE2\x82", "line 1, field 1: invalid UTF-8"},
        {"cut short by comma", "\xE2\x82,a", "line 1, field 1: invalid UTF-8"},
        {"inside quotes on a later line", "x\n\"a\nb\xFF\"\n", "line 3, field 1: invalid UTF-8"},
        {"unterminated quote", "a\n1,\"b\nc\n", "line 2, field 2: the quoted field is not closed"},
        {"unterminated after doubled", "\"a\"\"",
         "line 1, field 1: the quoted field is not closed"},
        {"quote inside unquoted", "ab\"c\n", "line 1, field 1: quotation mark inside an unquoted"},
        {"space before quote", "a, \"b\"\n", "line 1, field 2: quotation mark inside an unquoted"},
        {"text after closing quote", "\"ab\"c\n", "line 1, field 1: text after the closing"},
        {"space after closing quote", "x\n\"a\nb\" ,c\n",
         "line 3, field 1: text after the closing"},
    };
    TempDir dir;
    for (const ErrorCase& c : cases) {
        const std::string path = dir.file("bad.csv");
        write_file(path, c.input);
        for (std::size_t size : buffer_sizes) {
            try {
                scan_all(path, size);
                ADD_FAILURE() << c.name << ": no failure, buffer " << size;
            } catch (const RunFailure& e) {
                // rfind with position 0 can match only at the very start, so this is a prefix test
                // and the table may cut messages short.
                EXPECT_EQ(std::string(e.what()).rfind(path + ": " + c.message, 0), 0u)
                    << c.name << ", buffer " << size << ": " << e.what();
            }
        }
    }
}

TEST(CsvScannerTest, FilesThatCannotBeRead) {
    TempDir dir;
    ReadWindow a;
    EXPECT_THROW(open_window(a, dir.file("absent.csv"), 64, 64), RunFailure);
    ReadWindow b;
    try {
        // A directory must be refused on opening, with a message that names no line or field.
        open_window(b, dir.path.string(), 64, 64);
        ADD_FAILURE() << "a directory was opened";
    } catch (const RunFailure& e) {
        EXPECT_EQ(std::string(e.what()), dir.path.string() + ": is a directory");
    }
}

}  // namespace
