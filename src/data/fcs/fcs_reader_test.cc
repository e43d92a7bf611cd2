// The FCS reader on files made by the test-side writer: every data type,
// byte order and width, the values as the standard defines them, the forms
// of the TEXT segment, the places the DATA segment can be given, the choice
// of parameters, compensation and every report of a file at fault.
#include "data/fcs/fcs_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "data/read_data.h"
#include "fcs_writer.h"
#include "fifo_writer.h"
#include "parallel/thread_limit.h"
#include "read_hook.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::bits_of;
using testing_support::fcs_bytes;
using testing_support::fcs_doubles;
using testing_support::fcs_integers;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::FcsDataSet;
using testing_support::FcsHeaderData;
using testing_support::ReadHook;
using testing_support::remove_keyword;
using testing_support::rewrite_in_place;
using testing_support::set_keyword;
using testing_support::TempDir;
using testing_support::write_fcs_file;
using testing_support::write_file;

using Events = std::vector<std::vector<double>>;

EventData read_sets(const std::vector<FcsDataSet>& sets, const std::vector<std::string>& patterns,
                    Compensation compensation = Compensation::apply,
                    std::size_t chunk_bytes = 1 << 20) {
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_fcs_file(path, sets);
    return read_fcs_file(path, patterns, compensation, chunk_bytes);
}

// The report for `bytes` as a file, with its folder left out; "" when it reads.
std::string failure_of_bytes(const std::string& bytes, const std::vector<std::string>& patterns,
                             Compensation compensation = Compensation::apply) {
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_file(path, bytes);
    try {
        read_fcs_file(path, patterns, compensation);
    } catch (const RunFailure& failure) {
        std::string message = failure.what();
        for (std::size_t at; (at = message.find(path)) != std::string::npos;) {
            message.replace(at, path.size(), "data.fcs");
        }
        return message;
    }
    return "";
}

std::string failure_of(const FcsDataSet& set, const std::vector<std::string>& patterns = {"A"},
                       Compensation compensation = Compensation::apply) {
    return failure_of_bytes(fcs_bytes({set}), patterns, compensation);
}

// A column's values as doubles, whatever its type.
std::vector<double> values_of(const Column& column) {
    if (column.type == ColumnType::floating) return column.doubles;
    std::vector<double> values;
    for (std::int64_t v : column.integers) values.push_back(static_cast<double>(v));
    return values;
}

// Each event's value of `param`, in order.
std::vector<double> column_of(const Events& events, std::size_t param) {
    std::vector<double> values;
    for (const auto& event : events) values.push_back(event[param]);
    return values;
}

FcsChannel channel(const std::string& name, unsigned bits, const std::string& range = "1024") {
    FcsChannel c;
    c.name = name;
    c.bits = bits;
    c.range = range;
    return c;
}

// Three integer channels of 16 bits, A, B and C, with `events`.
FcsDataSet three_channels(const Events& events = {{1, 2, 3}, {4, 5, 6}}) {
    return fcs_list_mode('I', false, {channel("A", 16), channel("B", 16), channel("C", 16)},
                         events);
}

// splitmix64: the same pseudo-random stored values on every platform.
std::uint64_t next_bits(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

TEST(FcsReaderTest, EveryDataTypeByteOrderAndWidth) {
    struct Case {
        const char* label;
        char type;
        bool big_endian;
        std::vector<FcsChannel> channels;
        Events events;
        std::vector<ColumnType> types;
    };
    const std::vector<FcsChannel> mixed_widths = {
        channel("W8", 8, "256"), channel("W16", 16, "65536"), channel("W32", 32, "4294967296"),
        channel("W64", 64, "9223372036854775808"), channel("W24", 24, "16777216")};
    const Events mixed_events = {{0, 0, 0, 0, 0},
                                 {255, 65535, 4294967295.0, 9007199254740993.0 - 1, 16777215},
                                 {1, 258, 16909060, 72623859790382856.0, 65539}};
    const std::vector<ColumnType> integers(5, ColumnType::integer);
    const std::vector<FcsChannel> floats = {channel("X", 32), channel("Y", 32)};
    const std::vector<FcsChannel> doubles = {channel("X", 64), channel("Y", 64)};
    const Events float_events = {
        {1.5, -0.0}, {-3.25e-20f, 1e30f}, {std::numeric_limits<double>::infinity(), 16777217.0}};
    const Events double_events = {{1.5, -0.0}, {0.1, 1e300}, {5e-324, -123456789.123456789}};
    const std::vector<ColumnType> floating(2, ColumnType::floating);
    const std::vector<Case> cases = {
        {"I, least significant byte first", 'I', false, mixed_widths, mixed_events, integers},
        {"I, most significant byte first", 'I', true, mixed_widths, mixed_events, integers},
        {"F, least significant byte first", 'F', false, floats, float_events, floating},
        {"F, most significant byte first", 'F', true, floats, float_events, floating},
        {"D, least significant byte first", 'D', false, doubles, double_events, floating},
        {"D, most significant byte first", 'D', true, doubles, double_events, floating},
    };
    for (const Case& c : cases) {
        std::vector<std::string> patterns;
        for (const FcsChannel& ch : c.channels) patterns.push_back("^" + ch.name + "$");
        EventData data = read_sets({fcs_list_mode(c.type, c.big_endian, c.channels, c.events)},
                                   patterns, Compensation::apply, 7);
        ASSERT_EQ(data.table.num_events, c.events.size()) << c.label;
        for (std::size_t p = 0; p < c.channels.size(); ++p) {
            const Column& column = data.table.params[p];
            EXPECT_EQ(column.name, c.channels[p].name) << c.label;
            EXPECT_EQ(column.type, c.types[p]) << c.label << ", " << column.name;
            std::vector<double> expected = column_of(c.events, p);
            if (c.type == 'F') {
                for (double& v : expected) v = static_cast<float>(v);
            }
            EXPECT_EQ(bits_of(values_of(column)), bits_of(expected))
                << c.label << ", " << column.name;
        }
        EXPECT_EQ(data.event_num_col.name, "EventNumberDP");
        EXPECT_EQ(data.event_num_col.type, ColumnType::integer);
        EXPECT_EQ(data.event_num_col.integers, (std::vector<std::int64_t>{1, 2, 3})) << c.label;
    }
}

TEST(FcsReaderTest, SameValuesAtEveryChunkSizeAndThreadCount) {
    // Enough events for several blocks per chunk, in widths that do not
    // divide the chunk sizes, with bits above each range set.
    const std::vector<unsigned> widths = {2, 4, 1, 8};
    const std::vector<std::uint64_t> masks = {1023, 0xFFFFF, 0xFF, 0xFFFFFFFFFFFF};
    std::vector<std::vector<std::uint64_t>> stored(70'001, std::vector<std::uint64_t>(4));
    std::uint64_t state = 11;
    for (auto& event : stored) {
        for (std::size_t p = 0; p < 4; ++p) {
            event[p] = next_bits(state) >> (64 - 8 * widths[p]);
        }
    }
    FcsDataSet set = fcs_list_mode('I', true, {}, {});
    set_keyword(set, "$PAR", "4");
    set_keyword(set, "$TOT", std::to_string(stored.size()));
    const char* ranges[] = {"1000", "1048576", "256", "281474976710656"};
    for (std::size_t p = 0; p < 4; ++p) {
        const std::string n = "$P" + std::to_string(p + 1);
        set.keywords.emplace_back(n + "N", std::string(1, static_cast<char>('A' + p)));
        set.keywords.emplace_back(n + "B", std::to_string(8 * widths[p]));
        set.keywords.emplace_back(n + "R", ranges[p]);
    }
    set.keywords.emplace_back("$P2E", "3,2");
    set.data = fcs_integers(widths, true, stored);
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_fcs_file(path, {set});

    const EventData reference = with_thread_limit(1, [&] {
        return read_fcs_file(path, {"D", "B", "A"}, Compensation::apply);
    });
    ASSERT_EQ(reference.table.num_events, stored.size());
    for (std::size_t i = 0; i < stored.size(); i += 997) {
        EXPECT_EQ(reference.table.params[0].integers[i],
                  static_cast<std::int64_t>(stored[i][3] & masks[3]));
        EXPECT_EQ(reference.table.params[2].integers[i],
                  static_cast<std::int64_t>(stored[i][0] & masks[0]));
        const double x = static_cast<double>(stored[i][1] & masks[1]);
        EXPECT_DOUBLE_EQ(reference.table.params[1].doubles[i], std::pow(10.0, 3 * x / 1048576) * 2);
    }
    for (std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
            const EventData data = with_thread_limit(threads, [&] {
                return read_fcs_file(path, {"D", "B", "A"}, Compensation::apply, chunk);
            });
            const std::string label =
                std::to_string(threads) + " threads, chunks of " + std::to_string(chunk);
            EXPECT_EQ(data.table.params[0].integers, reference.table.params[0].integers) << label;
            EXPECT_EQ(bits_of(data.table.params[1].doubles),
                      bits_of(reference.table.params[1].doubles))
                << label;
            EXPECT_EQ(data.table.params[2].integers, reference.table.params[2].integers) << label;
        }
    }

    // Compensated, the same: every event's sum is taken in one order.
    set.keywords.emplace_back("$SPILLOVER", "3,A,C,B,1,0.01,0.02,0.03,1,0.04,0.05,0.06,1");
    write_fcs_file(path, {set});
    auto compensated = [&](std::size_t threads, std::size_t chunk) {
        const EventData data = with_thread_limit(threads, [&] {
            return read_fcs_file(path, {"A", "B", "C"}, Compensation::apply, chunk);
        });
        std::vector<std::uint64_t> all;
        for (const Column& column : data.table.params) {
            const std::vector<std::uint64_t> b = bits_of(column.doubles);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    };
    const std::vector<std::uint64_t> one_thread = compensated(1, std::size_t{1} << 20);
    ASSERT_EQ(one_thread.size(), 3 * stored.size());
    EXPECT_EQ(compensated(8, 1000), one_thread);
    EXPECT_EQ(compensated(5, std::size_t{1} << 16), one_thread);
}

TEST(FcsReaderTest, ValuesAsTheStandardDefinesThem) {
    struct Case {
        const char* label;
        FcsChannel channel;
        std::vector<double> stored;
        std::vector<double> expected;
        ColumnType type = ColumnType::floating;
        char data_type = 'I';
    };
    auto ch = [](unsigned bits, const std::string& range, const std::string& amplification,
                 const std::string& gain = "") {
        FcsChannel c = channel("A", bits, range);
        c.amplification = amplification;
        c.gain = gain;
        return c;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        // $PnR: the bits that 0 to $PnR - 1 need are kept, those above cleared.
        {"range 1024 keeps 10 bits",
         ch(16, "1024", "0,0"),
         {1023, 1024, 0xFC05},
         {1023, 0, 5},
         ColumnType::integer},
        {"range 1000 keeps 10 bits too",
         ch(16, "1000", "0,0"),
         {999, 1023, 1024, 0x8001},
         {999, 1023, 0, 1},
         ColumnType::integer},
        {"range 1025 keeps 11 bits",
         ch(16, "1025", "0,0"),
         {1024, 2047, 2048},
         {1024, 2047, 0},
         ColumnType::integer},
        {"range 1 keeps none", ch(8, "1", "0,0"), {0, 1, 255}, {0, 0, 0}, ColumnType::integer},
        {"range written as a decimal",
         ch(16, "1.024E3", "0,0"),
         {1023, 1024},
         {1023, 0},
         ColumnType::integer},
        {"range beyond the width keeps the width",
         ch(8, "100000", "0,0"),
         {255},
         {255},
         ColumnType::integer},
        // $PnE f1,f2: 10^(f1 * x / $PnR) * f2, f2 of 0 read as 1.
        {"four decades, f2 of 0",
         ch(16, "1024", "4,0"),
         {0, 256, 512, 768, 1024},
         {1, 10, 100, 1000, 1}},
        {"four decades, f2 of 1", ch(16, "1024", "4,1"), {256}, {10}},
        {"f2 gives channel 0", ch(16, "1024", " 4.0,0.1024"), {0, 512}, {0.1024, 10.24}},
        {"two decades, f2 of 5", ch(16, "100", "2,5"), {0, 50}, {5, 50}},
        {"a logarithmic channel takes no gain", ch(16, "100", "2,1", "2"), {50}, {10}},
        // $PnG divides linear channels.
        {"gain 2", ch(16, "1024", "0,0", "2"), {5, 1023}, {2.5, 511.5}},
        {"gain 1 keeps whole numbers",
         ch(16, "1024", "0,0", "1.000000"),
         {5},
         {5},
         ColumnType::integer},
        {"no $PnE is linear", ch(16, "1024", ""), {7}, {7}, ColumnType::integer},
        {"linear with f2 given", ch(16, "1024", "0,1"), {7}, {7}, ColumnType::integer},
        {"64 bits beyond int64", ch(64, "18446744073709551616", "0,0"), {0}, {0}},
        // Float data is taken as stored, whatever $PnE and $PnG say.
        {"floats ignore $PnE and $PnG",
         ch(32, "262144", "4,1", "0.01"),
         {-2.5, 1e-3, inf},
         {-2.5, static_cast<float>(1e-3), inf},
         ColumnType::floating,
         'F'},
    };
    for (const Case& c : cases) {
        Events events;
        for (double v : c.stored) events.push_back({v});
        EventData data = read_sets({fcs_list_mode(c.data_type, false, {c.channel}, events)}, {"A"});
        const Column& column = data.table.params[0];
        EXPECT_EQ(column.type, c.type) << c.label;
        EXPECT_EQ(bits_of(values_of(column)), bits_of(c.expected)) << c.label;
    }

    // Bits above 64-bit ranges and int64: a whole 64-bit word.
    FcsDataSet wide = fcs_list_mode('I', true, {ch(64, "18446744073709551616", "0,0")}, {});
    set_keyword(wide, "$TOT", "2");
    wide.data = fcs_integers({8}, true, {{~std::uint64_t{0}}, {(std::uint64_t{1} << 63) + 1}});
    EXPECT_EQ(bits_of(read_sets({wide}, {"A"}).table.params[0].doubles),
              bits_of({18446744073709551615.0, 9223372036854775809.0}));
}

TEST(FcsReaderTest, OlderFilesStoreTenAndTwelveBitsInSixteenBitWords) {
    FcsDataSet set = fcs_list_mode('I', true, {channel("A", 10), channel("B", 12, "4096")},
                                   {{700, 4095}, {1023, 0}});
    set.version = "FCS2.0";
    set.offset_keywords = false;
    // Flags stored above the value's bits are cleared.
    set.data = fcs_integers({2, 2}, true, {{0x8000 | 700, 0xF000 | 4095}, {1023, 0x1000}});
    EventData data = read_sets({set}, {"A", "B"});
    EXPECT_EQ(data.table.params[0].integers, (std::vector<std::int64_t>{700, 1023}));
    EXPECT_EQ(data.table.params[1].integers, (std::vector<std::int64_t>{4095, 0}));

    // Bit-packed values (3 bytes for two 12-bit values) are not read.
    set.data = std::string(6, '\0');
    set_keyword(set, "$TOT", "2");
    set_keyword(set, "$P1B", "12");
    set_keyword(set, "$P1R", "4096");
    const std::string report = failure_of(set);
    EXPECT_NE(report.find("holds 6 bytes, but $TOT 2 events of 4 bytes"), std::string::npos)
        << report;
    EXPECT_NE(report.find("bit-packed values are not supported"), std::string::npos) << report;
}

TEST(FcsReaderTest, TextSegmentForms) {
    const Events events = {{1, 2, 3}, {4, 5, 6}};
    // Any delimiter, also one that the keywords and values hold (but do not
    // begin with: a delimiter after a closing one reads as a doubled one).
    for (char delimiter : {'/', '|', '\\', '\f', '\n', ',', '\x01', 'N', ' ', '\0', '\x7F'}) {
        FcsDataSet set = three_channels(events);
        set.delimiter = delimiter;
        set_keyword(set, "$P2N", std::string("B") + delimiter + "x" + delimiter + delimiter);
        const std::string label = "delimiter " + std::to_string(static_cast<int>(delimiter));
        SCOPED_TRACE(label);
        EventData data = read_sets({set}, {"^C$", "^B"});
        EXPECT_EQ(data.feature_names[1], std::string("B") + delimiter + "x" + delimiter + delimiter)
            << label;
        EXPECT_EQ(values_of(data.table.params[0]), (std::vector<double>{3, 6})) << label;
        EXPECT_EQ(values_of(data.table.params[1]), (std::vector<double>{2, 5})) << label;
    }

    // Keywords in any case, with spaces around them and around numbers;
    // padding after the last delimiter; a last value that the segment's end
    // cuts off before its closing delimiter.
    struct Case {
        const char* label;
        void (*change)(FcsDataSet&);
    };
    const std::vector<Case> cases = {
        {"lower case",
         [](FcsDataSet& s) {
             for (auto& k : s.keywords)
                 for (char& c : k.first) c = static_cast<char>(std::tolower(c));
         }},
        {"spaces",
         [](FcsDataSet& s) {
             remove_keyword(s, "$TOT");
             s.keywords.emplace_back(" $TOT  ", " 2 ");
             set_keyword(s, "$PAR", "3   ");
             set_keyword(s, "$P1B", "16 ");
         }},
        {"padding", [](FcsDataSet& s) { s.text_padding = std::string("   \0\0\r\n", 7); }},
        {"cut-off last value", [](FcsDataSet& s) { s.text_padding = "$P3S/C stain"; }},
    };
    for (const Case& c : cases) {
        FcsDataSet set = three_channels(events);
        c.change(set);
        EventData data = read_sets({set}, {"A", "C"});
        EXPECT_EQ(values_of(data.table.params[0]), (std::vector<double>{1, 4})) << c.label;
        EXPECT_EQ(values_of(data.table.params[1]), (std::vector<double>{3, 6})) << c.label;
    }
    FcsDataSet cut = three_channels(events);
    cut.text_padding = "$P3S/C stain";
    EXPECT_EQ(read_sets({cut}, {"C stain"}).feature_names, (std::vector<std::string>{"C"}));

    // The same keyword twice with the same value is harmless.
    FcsDataSet twice = three_channels(events);
    twice.keywords.emplace_back("$tot", "2");
    EXPECT_EQ(read_sets({twice}, {"A"}).table.num_events, 2u);
}

TEST(FcsReaderTest, WhereTheDataSegmentIsGiven) {
    const Events events = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    auto reads_all = [&](const std::vector<FcsDataSet>& sets, const std::string& label) {
        EventData data = read_sets(sets, {"A", "B", "C"});
        ASSERT_EQ(data.table.num_events, 3u) << label;
        for (std::size_t p = 0; p < 3; ++p) {
            EXPECT_EQ(values_of(data.table.params[p]), column_of(events, p)) << label;
        }
    };
    {
        // Offsets above 99,999,999: the HEADER holds 0 (or blanks), the keywords the offsets.
        FcsDataSet set = three_channels(events);
        set.gap_before_data = 100'000'000;
        reads_all({set}, "data above 99,999,999");
        set.header_data = FcsHeaderData::blanks;
        reads_all({set}, "blank HEADER fields");
    }
    {
        FcsDataSet set = three_channels(events);
        set.header_data = FcsHeaderData::zeros;
        reads_all({set}, "HEADER offsets 0");
    }
    {
        // The keywords win where they and the HEADER disagree (FCS3.x).
        FcsDataSet set = three_channels(events);
        std::string bytes = fcs_bytes({set});
        bytes.replace(26, 8, "     300");
        TempDir dir;
        write_file(dir.file("d.fcs"), bytes);
        EventData data = read_fcs_file(dir.file("d.fcs"), {"C"}, Compensation::apply);
        EXPECT_EQ(values_of(data.table.params[0]), (std::vector<double>{3, 6, 9}));
    }
    {
        // FCS2.0: the HEADER, also without $TOT (as many events as the segment holds).
        FcsDataSet set = three_channels(events);
        set.version = "FCS2.0";
        set.offset_keywords = false;
        reads_all({set}, "FCS2.0");
        remove_keyword(set, "$TOT");
        reads_all({set}, "FCS2.0 without $TOT");
        remove_keyword(set, "$P2N");
        set_keyword(set, "$P2S", "B");
        reads_all({set}, "FCS2.0 without $P2N");
    }
    {
        // An end offset one byte off either way.
        FcsDataSet set = three_channels(events);
        set.data_end_error = 1;
        reads_all({set}, "one byte past");
        set.data_end_error = -1;
        reads_all({set}, "one byte short");
        set.trailer.clear();
        set.data_end_error = 1;
        EXPECT_NE(failure_of(set).find("past the end of the file"), std::string::npos);
    }
    {
        // Several data sets: the first one.
        FcsDataSet first = three_channels(events);
        FcsDataSet second = three_channels({{9, 9, 9}});
        second.version = "FCS3.0";
        reads_all({first, second}, "two data sets");
        first.version = "FCS2.0";
        first.offset_keywords = false;
        set_keyword(first, "$NEXTDATA", "0");
        reads_all({first, second}, "an FCS2.0 data set before an FCS3.0 one");
    }
    {
        // A supplemental TEXT segment holds keywords too; one that does not
        // begin with the delimiter holds other data and is passed over.
        FcsDataSet set = three_channels(events);
        remove_keyword(set, "$P3N");
        set.supplemental = {{"$P3N", "C"}, {"$P1S", "stain one"}};
        reads_all({set}, "supplemental TEXT");
        EXPECT_EQ(read_sets({set}, {"one"}).feature_names, (std::vector<std::string>{"A"}));
        std::string bytes = fcs_bytes({set});
        const std::size_t at = bytes.find("/$P3N/C/$P1S");
        bytes[at] = 'P';
        EXPECT_NE(failure_of_bytes(bytes, {"A"}).find("no $P3N keyword"), std::string::npos);
    }
    {
        // No events.
        FcsDataSet set = three_channels({});
        EventData data = read_sets({set}, {"A", "B"});
        EXPECT_EQ(data.table.num_events, 0u);
        EXPECT_TRUE(data.table.params[0].integers.empty());
        EXPECT_TRUE(data.event_num_col.integers.empty());
    }
}

TEST(FcsReaderTest, ParametersByShortNameThenStainName) {
    std::vector<FcsChannel> channels = {channel("FL1-A", 16), channel("FL2-A", 16),
                                        channel("FL1-A", 16), channel("SSC-A", 16)};
    channels[0].stain = "DAPI";
    channels[1].stain = "EdU-A";
    channels[3].stain = "FL2 \xB5m";  // Latin-1, as older instruments write it
    const Events events = {{1, 2, 3, 4}};
    EventData data = read_sets({fcs_list_mode('I', false, channels, events)},
                               {"EdU", "FL1", "-A", "DAPI", "\xC2\xB5", "FL2", "SSC-A"});
    // A $PnN match wins over an earlier $PnS one; the first of two equal
    // names is the one taken.
    EXPECT_EQ(data.feature_names, (std::vector<std::string>{"FL2-A", "FL1-A", "FL1-A", "FL1-A",
                                                            "SSC-A", "FL2-A", "SSC-A"}));
    const std::vector<double> expected = {2, 1, 1, 1, 4, 2, 4};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(values_of(data.table.params[k]), (std::vector<double>{expected[k]})) << k;
    }
    EXPECT_EQ(failure_of(fcs_list_mode('I', false, channels, events), {"FL1", "PE"}),
              "pattern 'PE' matches no parameter, neither by short name ($PnN) nor by stain name "
              "($PnS); the 4 short names ($PnN) are 'FL1-A', 'FL2-A', 'FL1-A', 'SSC-A'; the 3 "
              "stain names ($PnS) are 'DAPI', 'EdU-A', 'FL2 \xC2\xB5m'");
    EXPECT_NE(failure_of(fcs_list_mode('I', false, channels, events), {"("})
                  .find("pattern '(': invalid regular expression"),
              std::string::npos);
}

TEST(FcsReaderTest, CompensatesTheParametersTheMatrixLists) {
    // True values t, spillover S: the instrument sees t S, the reader gives t back.
    const std::vector<std::vector<double>> truth = {{1000, 50, 7}, {20, 3000, 9}, {-5, 400, 11}};
    const double s[2][2] = {{1.0, 0.25}, {0.125, 1.0}};
    Events observed;
    for (const auto& t : truth) {
        observed.push_back(
            {t[0] * s[0][0] + t[1] * s[1][0], t[0] * s[0][1] + t[1] * s[1][1], t[2]});
    }
    // The matrix lists B before A, in another order than the parameters.
    FcsDataSet set =
        fcs_list_mode('D', false, {channel("A", 64), channel("B", 64), channel("C", 64)}, observed);
    for (const char* keyword : {"$SPILLOVER", "$SPILL", "SPILL"}) {
        FcsDataSet with = set;
        with.keywords.emplace_back(keyword, "2,B,A,1,0.125,0.25,1");
        EventData data = read_sets({with}, {"A", "C", "B"});
        for (std::size_t i = 0; i < truth.size(); ++i) {
            EXPECT_NEAR(data.table.params[0].doubles[i], truth[i][0], 1e-9) << keyword << i;
            EXPECT_NEAR(data.table.params[2].doubles[i], truth[i][1], 1e-9) << keyword << i;
        }
        EXPECT_EQ(values_of(data.table.params[1]), column_of(truth, 2)) << keyword;
        // Uncompensated: as stored.
        EventData stored = read_sets({with}, {"A", "C", "B"}, Compensation::none);
        EXPECT_EQ(values_of(stored.table.params[0]), column_of(observed, 0));
        EXPECT_EQ(values_of(stored.table.params[2]), column_of(observed, 1));
    }

    // Integer channels are compensated after $PnE and $PnG, into floating columns.
    FcsDataSet ints =
        fcs_list_mode('I', false, {channel("A", 16), channel("B", 16)}, {{100, 50}, {10, 100}});
    set_keyword(ints, "$P1G", "2");
    set_keyword(ints, "$P2E", "2,1");
    set_keyword(ints, "$P2R", "100");
    ints.keywords.emplace_back("$SPILLOVER", "2,A,B,1,0.5,0,1");
    EventData data = read_sets({ints}, {"B", "A"});
    EXPECT_EQ(data.table.params[0].type, ColumnType::floating);
    EXPECT_NEAR(data.table.params[0].doubles[0], 10 - 0.5 * 50, 1e-9);
    EXPECT_NEAR(data.table.params[0].doubles[1], 100 - 0.5 * 5, 1e-9);
    EXPECT_EQ(data.table.params[1].doubles, (std::vector<double>{50, 5}));

    // A matrix of no parameters compensates nothing.
    FcsDataSet none = three_channels();
    none.keywords.emplace_back("$SPILLOVER", "0");
    EXPECT_EQ(read_sets({none}, {"A"}).table.params[0].type, ColumnType::integer);
}

TEST(FcsReaderTest, MatrixFaultsNameTheKeywordAndTheWayOut) {
    struct Case {
        const char* matrix;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"2,A,B",
         "lists 2 parameters, so it needs 2 names and 4 values, but holds 2 names and no values"},
        {"3,A,B,1,0,0,1",
         "lists 3 parameters, so it needs 3 names and 9 values, but holds 3 names and 3 values"},
        {"2,A,B,1,0,0,1,5", "holds 2 names and 5 values"},
        {"x,A,1", "begins with 'x', not with the number of parameters it lists"},
        {"-1,A,1", "begins with '-1'"},
        {"2,A,Z,1,0,0,1", "names parameter 'Z', which the file does not have"},
        {"2,A,A,1,0,0,1", "names parameter 'A' twice"},
        {"2,A,B,1,0,x,1", "holds 'x' in row 2, column 1, which is not a number"},
        {"2,A,B,1,0,inf,1", "holds 'inf' in row 2, column 1"},
        {"2,A,B,1,2,0.5,1", "is singular"},
        {"2,A,B,0,0,0,0", "is singular"},
    };
    for (const Case& c : cases) {
        FcsDataSet set = three_channels();
        set.keywords.emplace_back("$SPILLOVER", c.matrix);
        const std::string report = failure_of(set);
        EXPECT_EQ(report.rfind("data.fcs: keyword $SPILLOVER (byte ", 0), 0u) << report;
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        EXPECT_NE(report.find("; --no-compensation reads the file uncompensated"),
                  std::string::npos)
            << report;
        EXPECT_EQ(failure_of(set, {"A"}, Compensation::none), "") << c.matrix;
    }
    // Names are matched with spaces around them ignored.
    FcsDataSet spaced = three_channels();
    spaced.keywords.emplace_back("SPILL", "2, A,B ,1,0,0,1");
    EXPECT_EQ(failure_of(spaced), "");
}

TEST(FcsReaderTest, ReportsNameTheFileThePlaceAndTheFault) {
    struct Case {
        const char* label;
        void (*change)(FcsDataSet&);
        const char* report;
    };
    const std::vector<Case> cases = {
        {"no $PAR", [](FcsDataSet& s) { remove_keyword(s, "$PAR"); },
         "data.fcs: the TEXT segment has no $PAR keyword"},
        {"no $DATATYPE", [](FcsDataSet& s) { remove_keyword(s, "$DATATYPE"); },
         "no $DATATYPE keyword"},
        {"no $BYTEORD", [](FcsDataSet& s) { remove_keyword(s, "$BYTEORD"); },
         "no $BYTEORD keyword"},
        {"no $MODE", [](FcsDataSet& s) { remove_keyword(s, "$MODE"); }, "no $MODE keyword"},
        {"no $TOT", [](FcsDataSet& s) { remove_keyword(s, "$TOT"); }, "no $TOT keyword"},
        {"no $P2B", [](FcsDataSet& s) { remove_keyword(s, "$P2B"); }, "no $P2B keyword"},
        {"no $P2N", [](FcsDataSet& s) { remove_keyword(s, "$P2N"); }, "no $P2N keyword"},
        {"no $P2R", [](FcsDataSet& s) { remove_keyword(s, "$P2R"); }, "no $P2R keyword"},
        {"histogram mode", [](FcsDataSet& s) { set_keyword(s, "$MODE", "C"); },
         "keyword $MODE (byte 286): 'C' is not supported"},
        {"ASCII data", [](FcsDataSet& s) { set_keyword(s, "$DATATYPE", "A"); },
         "keyword $DATATYPE (byte 274): ASCII data (A) is not supported"},
        {"unknown data type", [](FcsDataSet& s) { set_keyword(s, "$DATATYPE", "Q"); },
         "'Q' is not a data type"},
        {"mixed byte order", [](FcsDataSet& s) { set_keyword(s, "$BYTEORD", "3,4,1,2"); },
         "keyword $BYTEORD (byte 257): byte order '3,4,1,2' is not known"},
        {"byte order of words", [](FcsDataSet& s) { set_keyword(s, "$BYTEORD", "big"); },
         "byte order 'big' is not known"},
        {"$PAR 0", [](FcsDataSet& s) { set_keyword(s, "$PAR", "0"); }, "at least one parameter"},
        {"$PAR not a number", [](FcsDataSet& s) { set_keyword(s, "$PAR", "3a"); },
         "keyword $PAR (byte 294): '3a' is not a whole number"},
        {"$PAR beyond the keywords", [](FcsDataSet& s) { set_keyword(s, "$PAR", "1000000000000"); },
         "1000000000000 parameters, but the TEXT holds only"},
        {"$PAR too small for the data", [](FcsDataSet& s) { set_keyword(s, "$PAR", "2"); },
         "holds 12 bytes, but $TOT 2 events of 4 bytes (the $PAR 2 parameters' $PnB) need 8"},
        {"$TOT too large", [](FcsDataSet& s) { set_keyword(s, "$TOT", "3"); },
         "DATA segment ($BEGINDATA-$ENDDATA) (bytes "},
        {"$TOT far too large", [](FcsDataSet& s) { set_keyword(s, "$TOT", "9223372036854775807"); },
         "need more than a file can hold"},
        {"$PnB 0", [](FcsDataSet& s) { set_keyword(s, "$P1B", "0"); }, "1 to 64 bits"},
        {"$PnB 65", [](FcsDataSet& s) { set_keyword(s, "$P1B", "65"); }, "1 to 64 bits"},
        {"F data of 64 bits", [](FcsDataSet& s) { set_keyword(s, "$DATATYPE", "F"); },
         "keyword $P1B (byte 315): F data stores 32 bits per value, not '16'"},
        {"D data of 16 bits", [](FcsDataSet& s) { set_keyword(s, "$DATATYPE", "D"); },
         "D data stores 64 bits per value"},
        {"$PnR 0", [](FcsDataSet& s) { set_keyword(s, "$P1R", "0"); }, "a range must be above 0"},
        {"$PnR not a number", [](FcsDataSet& s) { set_keyword(s, "$P1R", "many"); },
         "'many' is not a number"},
        {"$PnE one number", [](FcsDataSet& s) { set_keyword(s, "$P1E", "4"); },
         "'4' is not two numbers from 0 up"},
        {"$PnE negative", [](FcsDataSet& s) { set_keyword(s, "$P1E", "-4,1"); },
         "'-4,1' is not two numbers"},
        {"$PnE three numbers", [](FcsDataSet& s) { set_keyword(s, "$P1E", "4,1,1"); },
         "'4,1,1' is not two numbers"},
        {"$PnG 0", [](FcsDataSet& s) { set_keyword(s, "$P1G", "0"); }, "a gain must be above 0"},
        {"$TOT twice", [](FcsDataSet& s) { s.keywords.emplace_back("$TOT", "3"); },
         "keyword $TOT (byte 301): written again at byte 410 with another value ('2', then '3')"},
        {"no value", [](FcsDataSet& s) { s.text_padding = "$P1S"; },
         "data.fcs: TEXT segment: keyword '$P1S' at byte "},
        {"DATA past the end", [](FcsDataSet& s) { s.data_end_error = 20; },
         "ends past the end of the file"},
        {"DATA inside the TEXT",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.keywords.emplace_back("$BEGINDATA", "300");
             s.keywords.emplace_back("$ENDDATA", "311");
         },
         "DATA segment ($BEGINDATA-$ENDDATA) (bytes 300-311) overlaps the TEXT segment (bytes "
         "256-"},
        {"DATA ending before it begins",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.keywords.emplace_back("$BEGINDATA", "900");
             s.keywords.emplace_back("$ENDDATA", "800");
         },
         "(bytes 900-800) ends before it begins"},
        {"$BEGINDATA alone",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.keywords.emplace_back("$BEGINDATA", "900");
         },
         "keyword $BEGINDATA (byte "},
        {"no DATA offsets anywhere",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.header_data = FcsHeaderData::zeros;
         },
         "no DATA segment: the HEADER's DATA offsets are 0"},
        {"supplemental TEXT past the end",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.keywords.emplace_back("$BEGINSTEXT", "900");
             s.keywords.emplace_back("$ENDSTEXT", "90000");
         },
         "supplemental TEXT segment (bytes 900-90000) ends past the end of the file"},
    };
    for (const Case& c : cases) {
        FcsDataSet set = three_channels();
        c.change(set);
        const std::string report = failure_of(set);
        EXPECT_NE(report.find(c.report), std::string::npos) << c.label << ": " << report;
        EXPECT_EQ(report.rfind("data.fcs: ", 0), 0u) << c.label << ": " << report;
    }

    // The HEADER itself.
    const std::string good = fcs_bytes({three_channels()});
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const std::vector<std::pair<std::string, std::string>> header_cases = {
        {good.substr(0, 30), "data.fcs: HEADER at byte 0: the file ends after 30 of its 58 bytes"},
        {patched(18, "  12x456"),
         "data.fcs: HEADER field TEXT end (bytes 18-25): '  12x456' is not a byte offset"},
        {patched(10, "      20"), "puts the TEXT segment at byte 20, inside the HEADER"},
        {patched(18, "  999999"), "TEXT segment (bytes 256-999999) ends past the end of the file"},
        {patched(0, "FCS3.2"), "'FCS3.2' is not FCS2.0, FCS3.0 or FCS3.1"},
    };
    for (const auto& [bytes, report] : header_cases) {
        const std::string got = failure_of_bytes(bytes, {"A"});
        EXPECT_NE(got.find(report), std::string::npos) << got;
    }
}

TEST(FcsReaderTest, FileThatChangesWhileItIsReadEndsTheRead) {
    Events events;
    for (int i = 0; i < 200; ++i) events.push_back({double(i), double(i % 7), double(3 * i)});
    const testing_support::FcsImage image = testing_support::build_fcs({three_channels(events)});
    const std::string content = fcs_bytes({three_channels(events)});
    const std::uint64_t size = content.size();
    const std::uint64_t data_begin = image.pieces.back().first;  // the TEXT's end + 1
    const std::size_t chunk_bytes = 64;  // 10 events of 6 bytes a chunk
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_file(path, content);

    // Unchanged, the hook is called after the HEADER, the TEXT and every
    // round of DATA chunks, with the bytes read so far.
    for (std::size_t threads : {1u, 3u}) {
        std::vector<std::uint64_t> calls;
        ReadHook hook([&](const std::string& p, std::uint64_t read) {
            if (p == path) calls.push_back(read);
        });
        const EventData data = with_thread_limit(threads, [&] {
            return read_fcs_file(path, {"A", "B", "C"}, Compensation::apply, chunk_bytes);
        });
        EXPECT_EQ(data.table.num_events, 200u);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], 58u);  // the HEADER's fields
        EXPECT_EQ(calls[1], 58u + (data_begin - 256));  // and the TEXT at byte 256
        EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
        EXPECT_EQ(calls.back(), calls[1] + 1200);  // and the 1200 bytes of DATA
        EXPECT_EQ(calls.size(), threads == 1 ? 22u : 9u) << threads << " threads";
    }
    const std::uint64_t tot_value = content.find("$TOT/200/") + 5;
    ASSERT_NE(tot_value, std::string::npos + 5);

    struct Case {
        const char* name;
        std::size_t call;  // the hook's call that changes the file; 99: its last
        std::function<void(const std::string& path)> change;
        std::string report;  // after "<path>: the input changed while it was read ("
    };
    const std::string went_from = "its size went from " + std::to_string(size) + " to ";
    const std::vector<Case> cases = {
        {"appended after the HEADER", 0,
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "1,2"; },
         went_from + std::to_string(size + 3) + " bytes)"},
        {"appended during the DATA", 2,
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "1,2"; },
         went_from + std::to_string(size + 3) + " bytes)"},
        {"appended after the DATA", 99,
         [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "1,2"; },
         went_from + std::to_string(size + 3) + " bytes)"},
        {"cut short inside the TEXT", 0,
         [](const std::string& p) { ::truncate(p.c_str(), 300); }, went_from + "300 bytes)"},
        {"cut short during the DATA", 2,
         [&](const std::string& p) { ::truncate(p.c_str(), static_cast<off_t>(data_begin + 100)); },
         went_from + std::to_string(data_begin + 100) + " bytes)"},
        {"rewritten during the DATA", 2,
         [&](const std::string& p) { rewrite_in_place(p, data_begin + 150, "xyz"); },
         "it was modified)"},
        // The TEXT now asks for more events than the DATA holds: the change,
        // not that fault, is what the report gives.
        {"TEXT rewritten after the HEADER", 0,
         [&](const std::string& p) { rewrite_in_place(p, tot_value, "900"); }, "it was modified)"},
    };
    for (const Case& c : cases) {
        for (std::size_t threads : {1u, 3u}) {
            write_file(path, content);
            std::size_t calls = 0;
            bool changed = false;
            const std::size_t last = threads == 1 ? 21 : 8;
            ReadHook hook([&](const std::string& p, std::uint64_t) {
                if (p == path && calls++ == (c.call == 99 ? last : c.call)) {
                    c.change(p);
                    changed = true;
                }
            });
            std::string message;
            try {
                with_thread_limit(threads, [&] {
                    return read_fcs_file(path, {"A", "B", "C"}, Compensation::apply, chunk_bytes);
                });
            } catch (const RunFailure& e) {
                message = e.what();
            }
            EXPECT_TRUE(changed) << c.name << ", " << threads << " threads";
            EXPECT_EQ(message, path + ": the input changed while it was read (" + c.report)
                << c.name << ", " << threads << " threads";
        }
    }
}

TEST(FcsReaderTest, ReadDataChoosesTheReaderByContent) {
    TempDir dir;
    const std::string fcs = dir.file("events.csv");
    write_fcs_file(fcs, {three_channels()});
    EXPECT_TRUE(is_fcs_file(fcs));
    std::ostringstream out;
    EventData data = read_data(fcs, {"B"}, out);
    EXPECT_EQ(out.str(), "\tReading Data...\n");
    EXPECT_EQ(values_of(data.table.params[0]), (std::vector<double>{2, 5}));

    const std::string csv = dir.file("events.fcs");
    write_file(csv, "EventNumberDP,B\n1,2\n");
    EXPECT_FALSE(is_fcs_file(csv));
    EXPECT_EQ(read_data(csv, {"B"}, out).table.params[0].integers, (std::vector<std::int64_t>{2}));
    for (const char* start : {"FCS3.2    ", "FCS", "fcs3.1", ""}) {
        write_file(csv, start);
        EXPECT_FALSE(is_fcs_file(csv)) << start;
    }
    EXPECT_FALSE(is_fcs_file(dir.file("missing")));
    EXPECT_FALSE(is_fcs_file(dir.path.string()));

    // A pipe is not looked into: the CSV reader gets every byte of it.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing_support::FifoWriter writer(fifo, {"EventNumberDP,B\n1,2\n3,4\n"});
    const EventData piped = read_data(fifo, {"B"}, out);
    writer.join();
    EXPECT_EQ(piped.table.params[0].integers, (std::vector<std::int64_t>{2, 4}));
}

}  // namespace
