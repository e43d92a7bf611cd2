// The written FCS file read back by the project's own reader: from FCS
// inputs of every data type, width and byte order (log channels, gains, flag
// bits above the range, 10-bit words), from CSV inputs, with the input's
// keywords and spillover matrix carried, a supplemental TEXT when the
// keywords do not fit before the HEADER's limit, a DATA segment past
// 99,999,999 bytes, and an input that changed after the run read it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"
#include "fcs_out/event_codes.h"
#include "fcs_out/fcs_out.h"
#include "fcs_out_check.h"
#include "fcs_read_helpers.h"
#include "fcs_writer.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Writes `sets` as the input, "classifies" it (every phase in turn) and
// writes the FCS file; returns its path in `dir`.
std::string write_from(const TempDir& dir, const std::vector<FcsDataSet>& sets,
                       std::uint64_t offset_limit = header_offset_limit) {
    // The names in.fcs and out.fcs are fixed, because callers open in.fcs in the same folder again
    // to compare it with the returned output.
    const std::string input = dir.file("in.fcs");
    const std::string output = dir.file("out.fcs");
    write_fcs_file(input, sets);
    // The pattern "." matches any name of at least one character, so every named parameter is
    // selected.
    const EventData data = classified_input(input, {"."});
    write_fcs_out(fcs_out_settings(input, output), data, offset_limit);
    return output;
}

// Writes the sets, then compares the output with the input's own columns as the reader gives them,
// so the reader's masking and scaling apply to both sides. The event count comes from the first
// column, so the input needs at least one parameter, even when it has no events.
void expect_round_trip(const std::vector<FcsDataSet>& sets) {
    TempDir dir;
    const std::string output = write_from(dir, sets);
    const std::vector<Column> input = all_parameters(dir.file("in.fcs"));
    expect_written_events(input, every_phase_in_turn(column_size(input.front())), output);
    // The written file is the standard's: read without a note.
    const EventData again = classified_input(output, {"."});
    // The message after << is evaluated when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(again.input_notes.empty()) << again.input_notes.front();
}

// `prefix` and the number `n`.
template <typename Number>
std::string numbered(const char* prefix, Number n) {
    std::string text = prefix;
    text.append(std::to_string(n));
    return text;
}

// Gives `count` rows of `params` whole numbers from 0 to modulo - 1, so `modulo` must not be 0.
// The seed is a copy, so the caller's own value does not move on.
std::vector<std::vector<double>> events_of(std::size_t count, std::size_t params,
                                           std::uint64_t modulo, std::uint64_t seed) {
    std::vector<std::vector<double>> events(count, std::vector<double>(params));
    for (auto& event : events) {
        for (double& v : event) v = static_cast<double>(next_bits(seed) % modulo);
    }
    return events;
}

// Each case holds one input set that differs in type, width or byte order; the loop at the end
// sends them all through the same round trip.
TEST(FcsOutTest, EveryDataTypeWidthAndByteOrderReadsBackBitForBit) {
    struct Case {
        const char* label;
        FcsDataSet set;
    };
    std::vector<Case> cases;
    {
        // A logarithmic channel (f2 of 0, read as 1), a gain, and stored
        // words with flag bits above the range, which the reader clears.
        FcsChannel log = channel("Log", 16, "1024");
        // Four decades over a range of 1024: with f2 read as 1, a stored 512 stands for 10^(4 *
        // 512 / 1024) = 100.
        log.amplification = "4,0";
        FcsChannel gained = channel("Gain", 16, "1024");
        gained.gain = "2.5";
        // Values run up to 65535 while two of the ranges are 1024: a stored 5000 is 4 * 1024 +
        // 904, and reads as 904 once the bits above the range are cleared. The third channel uses
        // all 16 bits.
        std::vector<std::vector<double>> events = events_of(300, 3, 65536, 1);
        cases.push_back(
            {"16-bit, most significant byte first, log and gain",
             fcs_list_mode('I', true, {log, gained, channel("Lin", 16, "65536")}, events)});
    }
    {
        // No events are passed here, because they would go through double, which holds 53
        // significant bits and would round the 64-bit words. The last range, 2^64, is itself one
        // more than the largest 64-bit integer.
        FcsDataSet set = fcs_list_mode(
            'I', false,
            {channel("A", 8, "256"), channel("B", 16, "1024"), channel("C", 32, "4294967296"),
             channel("D", 64, "18446744073709551616")},
            {});
        std::vector<std::vector<std::uint64_t>> raw;
        std::uint64_t seed = 2;
        for (int i = 0; i < 200; ++i) {
            // Each mask cuts the draw to its channel's width, and a braced list is evaluated from
            // left to right, so the draws fall in a fixed order. The top bit is set in the 64-bit
            // words, which puts them at 2^63 or above, beyond a signed 64-bit integer.
            raw.push_back({next_bits(seed) & 0xFF, next_bits(seed) & 0xFFFF,
                           next_bits(seed) & 0xFFFFFFFF, next_bits(seed) | (1ULL << 63)});
        }
        // The words take 1 + 2 + 4 + 8 = 15 bytes per event, so the 200 events make 3,000 bytes
        // with no padding between widths.
        set.data = fcs_integers({1, 2, 4, 8}, false, raw);
        // The set was built without events, so its count has to be set by hand to match the bytes
        // above.
        set_keyword(set, "$TOT", "200");
        cases.push_back({"8, 16, 32 and 64 bits mixed, least significant byte first", set});
    }
    {
        // 10 and 12 bits in 16-bit words, flags set above them; one $PnR
        // needs more bits than its $PnB gives.
        FcsDataSet set = fcs_list_mode('I', true,
                                       {channel("Ten", 10, "1024"), channel("Twelve", 12, "4096"),
                                        channel("Wide", 10, "4096")},
                                       events_of(250, 3, 65536, 3));
        set.version = "FCS2.0";
        cases.push_back({"10 and 12 bits in 16-bit words (FCS2.0)", set});
    }
    // Words of three bytes match no native integer type. The second channel's range of 1024 leaves
    // 14 flag bits above its 10 value bits.
    cases.push_back(
        {"24-bit words",
         fcs_list_mode('I', true, {channel("A", 24, "16777216"), channel("B", 24, "1024")},
                       events_of(100, 2, 1 << 24, 4))});
    // Gate numbers such as 8000 do not fit in 8 bits, so the label words have to be wider than the
    // input's.
    cases.push_back({"8-bit words only (the labels in 16 bits beside them)",
                     fcs_list_mode('I', false, {channel("A", 8, "256"), channel("B", 8, "256")},
                                   events_of(100, 2, 256, 5))});
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Values that a conversion or an ordinary comparison could lose: negative zero equals
        // zero, NaN equals nothing, 1e-45f is the smallest subnormal and 3.4028235e38f the largest
        // finite float.
        std::vector<std::vector<float>> rows = {
            {-0.0f, nan, inf}, {-inf, 1e-45f, 3.4028235e38f}, {1.5f, -262143.97f, 0.1f}};
        std::uint64_t seed = 6;
        for (int i = 0; i < 300; ++i) {
            // The low 32 bits of a draw are taken as a float's pattern, so subnormals and NaNs
            // with other payloads can turn up as well.
            rows.push_back({std::bit_cast<float>(static_cast<std::uint32_t>(next_bits(seed))),
                            static_cast<float>(i) * 0.37f, -static_cast<float>(i)});
        }
        FcsDataSet set = fcs_list_mode(
            'F', true, {channel("A", 32, "262144"), channel("B", 32, ""), channel("C", 32, "1")},
            {});
        set.data = fcs_floats(true, rows);
        // 3 fixed rows and 300 generated ones make 303.
        set_keyword(set, "$TOT", std::to_string(rows.size()));
        set_keyword(set, "$P1E", "4,1");  // the standard's 0,0 is written for floats
        cases.push_back({"32-bit floats, most significant byte first, NaN, infinities, -0", set});
    }
    {
        // These rows are doubles already, so they can go through the helper as events, unlike the
        // floats and 64-bit integers above.
        std::vector<std::vector<double>> rows = {
            {-0.0, std::numeric_limits<double>::quiet_NaN()},
            {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}};
        std::uint64_t seed = 7;
        for (int i = 0; i < 300; ++i) {
            // A value such as 1/3 has no exact float, so a detour through 32 bits would change it.
            rows.push_back({std::bit_cast<double>(next_bits(seed)), 1.0 / (i + 1)});
        }
        cases.push_back(
            {"64-bit floats, least significant byte first",
             fcs_list_mode('D', false, {channel("A", 64, "262144"), channel("B", 64, "1024")},
                           rows)});
    }
    // One channel is kept although there are no events, because the round trip takes its event
    // count from the first column, here 0.
    cases.push_back({"no events", fcs_list_mode('F', false, {channel("A", 32, "1024")}, {})});

    for (const Case& c : cases) {
        // The label is added to each failure below it, which tells the cases apart as they share
        // one check.
        SCOPED_TRACE(c.label);
        expect_round_trip({c.set});
    }
}

TEST(FcsOutTest, TheInputsKeywordsAndSpilloverMatrixAreCarried) {
    // Three input parameters, so the gate and phase labels become parameters 4 and 5.
    FcsDataSet set = fcs_list_mode('F', false,
                                   {channel("FSC-A", 32, "262144"), channel("FL1-A", 32, "262144"),
                                    channel("FL2-A", 32, "262144")},
                                   events_of(500, 3, 100000, 8));
    // Several values contain /, | or \, characters that can serve as the TEXT's delimiter, so they
    // come back unchanged only if the writer copes with its delimiter inside a value.
    const std::vector<std::pair<std::string, std::string>> carried = {
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.12,0.03,1"},
        {"$CYT", "Cytometer 4L/16C"},
        {"$DATE", "12-MAR-2024"},
        {"TUBE NAME", "Tube_003"},
        {"$P1S", "Forward / side"},
        {"$P2G", "1.5"},
        {"$P2V", "470"},
        {"@VENDOR", "a|b/c\\d"},
        {"$ORIGINALITY", "Original"},
    };
    for (const auto& [name, value] : carried) set_keyword(set, name, value);
    // Appended directly, so that $COM stands twice in the input; the first one is expected to win.
    set.keywords.emplace_back("$COM", "first");
    set.keywords.emplace_back("$COM", "second, left out");
    // The input has three parameters and the output five, so a name for parameter 9 describes
    // nothing and must be dropped.
    set.keywords.emplace_back("$P9N", "a parameter the file does not have");
    set.keywords.emplace_back("Lower Case", "kept as written");
    set.supplemental = {{"EXTRA", "from the supplemental TEXT"}};

    TempDir dir;
    const std::string output = write_from(dir, {set});
    const std::map<std::string, std::string> keywords = keyword_map(output);
    for (const auto& [name, value] : carried) {
        // This one is not carried as it stands: the written file is no longer the original, and
        // the changed value is checked below.
        if (name == "$ORIGINALITY") continue;
        EXPECT_EQ(keywords.count(name), 1u) << name;
        // The count check does not stop the test, and at() would throw for a missing keyword and
        // hide the remaining results.
        if (keywords.count(name)) {
            EXPECT_EQ(keywords.at(name), value) << name;
        }
    }
    EXPECT_EQ(keywords.at("$ORIGINALITY"), "Appended");
    EXPECT_EQ(keywords.at("$COM"), "first");
    EXPECT_EQ(keywords.at("EXTRA"), "from the supplemental TEXT");
    EXPECT_EQ(keywords.count("$P9N"), 0u);
    EXPECT_EQ(keywords.at("$P4N"), "CellCycleGate");
    EXPECT_EQ(keywords.at("$P4S"), "Gate number, run 7");
    EXPECT_EQ(keywords.at("$P5N"), "CellCyclePhase");
    // The highest phase number is 11, and 16 is the first power of two above it.
    EXPECT_EQ(keywords.at("$P5R"), "16");
    EXPECT_EQ(keywords.at("CELLCYCLE_GATES"),
              "0 none,1000 G1,2000 G2M,3000 S,5000 Other,6000 Outliers,7000 G2,8000 M");
    EXPECT_EQ(keywords.at("CELLCYCLE_PHASES"),
              "1 G1,2 G1/2,3 S,4 S-early,5 S-late,6 G2,7 G2M,8 M,9 Other,10 Unnamed,11 Outliers");
    // The name as written.
    EXPECT_NE(read_file(output).find("Lower Case"), std::string::npos);

    // Compensated as the input is.
    const std::vector<Column> input = all_parameters(dir.file("in.fcs"), Compensation::apply);
    // The columns agree only if both the matrix and the stored values of FL1-A and FL2-A were
    // carried; either one alone would give other compensated numbers.
    const std::vector<Column> written = all_parameters(output, Compensation::apply);
    // The output has two label columns more than the input, so the loop is bounded by the input's
    // count.
    for (std::size_t k = 0; k < input.size(); ++k) {
        expect_same_column(input[k], written[k], numbered("compensated parameter ", k + 1));
    }
    expect_written_events(all_parameters(dir.file("in.fcs")), every_phase_in_turn(500), output);
}

TEST(FcsOutTest, TheLabelParametersTakeNamesNoInputParameterHas) {
    // A file that the program wrote before: classified again, it gets labels of its own.
    TempDir dir;
    // This file has 3 + 2 = 5 parameters, and writing it again gives 5 + 2 = 7.
    const std::string first = write_from(dir, {three_channels()});
    const std::string second = dir.file("again.fcs");
    write_fcs_out(fcs_out_settings(first, second), classified_input(first, {"."}));
    const std::map<std::string, std::string> keywords = keyword_map(second);
    // The first run's label keeps its name and place as an ordinary input parameter; the new
    // labels get the number.
    EXPECT_EQ(keywords.at("$P4N"), "CellCycleGate");
    EXPECT_EQ(keywords.at("$P6N"), "CellCycleGate-2");
    EXPECT_EQ(keywords.at("$P7N"), "CellCyclePhase-2");
    EXPECT_EQ(keywords.at("$PAR"), "7");
    // The expected columns here include the first run's two labels, which must come through as
    // plain data.
    expect_written_events(all_parameters(first), every_phase_in_turn(2), second);
}

TEST(FcsOutTest, KeywordsBeyondTheHeadersReachGoToASupplementalText) {
    FcsDataSet set =
        fcs_list_mode('I', true, {channel("A", 16), channel("B", 16)}, events_of(100, 2, 1024, 9));
    // With one delimiter after each name and value, these take 10 * 17 + 90 * 19 + 100 * 21 =
    // 3,980 bytes, well past the limit of 1,500 used below.
    for (int k = 0; k < 200; ++k) {
        set.keywords.emplace_back(numbered("KEYWORD", k), numbered("value ", k));
    }
    TempDir dir;
    // Small enough that the 200 keywords do not fit before it, large enough
    // for the parameters' own.
    const std::string output = write_from(dir, {set}, 1500);
    const std::string bytes = read_file(output);
    // Bytes 26 to 41 are two right-aligned fields of eight characters, the DATA segment's first
    // and last offset. Zeros send a reader to $BEGINDATA and $ENDDATA, needed here as the DATA
    // lies beyond the limit.
    EXPECT_EQ(bytes.substr(26, 16), "       0       0") << "the HEADER's DATA offsets";
    const std::map<std::string, std::string> keywords = keyword_map(output);
    EXPECT_NE(keywords.at("$BEGINSTEXT"), "0");
    for (int k = 0; k < 200; ++k) {
        EXPECT_EQ(keywords.at(numbered("KEYWORD", k)), numbered("value ", k));
    }
    // Offsets count from the start of the file, from 0, and an end offset names the segment's last
    // byte, hence the + 1 when two segments are compared.
    const std::uint64_t stext_begin = std::stoull(keywords.at("$BEGINSTEXT"));
    const std::uint64_t data_begin = std::stoull(keywords.at("$BEGINDATA"));
    EXPECT_LE(std::stoull(bytes.substr(18, 8)), 1500u) << "the primary TEXT's end";
    EXPECT_EQ(std::stoull(keywords.at("$ENDSTEXT")) + 1, data_begin);
    // Byte 58 is the first one after the HEADER, where the primary TEXT opens with its delimiter.
    EXPECT_EQ(bytes[stext_begin], bytes[58]) << "the supplemental TEXT begins with the delimiter";
    expect_written_events(all_parameters(dir.file("in.fcs")), every_phase_in_turn(100), output);
}

TEST(FcsOutTest, ADataSegmentPastTheHeadersReachIsNamedByItsKeywords) {
    // 1,000 float parameters of 25,000 events: a DATA segment of 100.2 MB
    // written, from an input whose DATA is a hole but for its first events.
    const std::size_t params = 1000, events = 25'000;
    std::vector<FcsChannel> channels;
    for (std::size_t p = 0; p < params; ++p) channels.push_back(channel(numbered("P", p), 32));
    // Three events are really generated; the count and the hole set below stand for the other
    // 24,997, so the test need not build 100 MB of input in memory.
    FcsDataSet set = fcs_list_mode('F', false, channels, events_of(3, params, 1000, 10));
    set_keyword(set, "$TOT", std::to_string(events));
    // 24,997 * 1,000 * 4 = 99,988,000 bytes, which with the three real events make an input DATA
    // segment of exactly 100,000,000 bytes.
    set.data_hole = (events - 3) * params * 4;  // the events before the last three: zeros

    TempDir dir;
    const std::string input = dir.file("in.fcs");
    const std::string output = dir.file("out.fcs");
    write_fcs_file(input, {set});
    // Two of the 1,000 parameters are selected for the table, yet the output must hold all of
    // them, as the segment size below shows.
    const EventData data = classified_input(input, {"^P0$", "^P999$"});
    write_fcs_out(fcs_out_settings(input, output), data);

    const std::uint64_t size = fs::file_size(output);
    const std::map<std::string, std::string> keywords = keyword_map(output);
    const std::uint64_t begin = std::stoull(keywords.at("$BEGINDATA"));
    const std::uint64_t end = std::stoull(keywords.at("$ENDDATA"));
    EXPECT_GT(end, 99'999'999u);
    // Both offsets are inclusive: 25,000 events of 1,002 words of 4 bytes are 100,200,000 bytes.
    EXPECT_EQ(end - begin + 1, events * (params + 2) * 4);
    EXPECT_EQ(size, end + 1 + 8) << "the DATA segment, then the CRC field";
    const std::string head = read_file(output).substr(0, 58);
    EXPECT_EQ(head.substr(26, 16), "       0       0");
    // The primary TEXT ends right before the DATA, so no supplemental TEXT stands between them:
    // here it is the DATA alone that passes the limit.
    EXPECT_EQ(std::stoull(head.substr(18, 8)) + 1, begin);

    // Read back through the reader, which finds the segment by the keywords.
    const EventData again =
        read_fcs_file(output, {"^P0$", "^P999$", "CellCyclePhase"}, Compensation::none);
    // Stops the test on a mismatch, because the loop below indexes the phases up to `events`.
    ASSERT_EQ(again.table.num_events, events);
    expect_same_column(data.table.params[0], again.table.params[0], "P0");
    expect_same_column(data.table.params[1], again.table.params[1], "P999");
    const std::vector<double> phases = values_of(again.table.params[2]);
    // A prime step, so the 26 sampled events do not keep landing on the same phase of the
    // repeating cycle.
    for (std::size_t i = 0; i < events; i += 997) {
        EXPECT_EQ(phases[i], phase_index_of(label_kind(data.table.phase[i])));
    }
}

// The CSV reader's value of a column, as the double a floating column holds.
Column as_doubles(const Column& column) {
    Column c;
    c.type = ColumnType::floating;
    // Whole numbers beyond 2^53 round here as they do in the written file: 9007199254740993
    // becomes 9007199254740992.
    c.doubles = values_of(column);
    return c;
}

// The numeric columns that the CSV reader gives for `names`, one by one.
std::vector<Column> csv_columns(const std::string& path, const std::vector<std::string>& patterns) {
    std::vector<Column> columns;
    // One read per pattern puts the columns in the order of `patterns`. at(0) throws when nothing
    // matches and takes the first of several matches, so a pattern should match a single column.
    for (const std::string& pattern : patterns) {
        EventData data = read_events_file(path, {pattern}, ReadLayout{});
        columns.push_back(as_doubles(data.table.params.at(0)));
    }
    return columns;
}

TEST(FcsOutTest, ACsvsNumericColumnsAreWrittenAsTheReaderReadsThem) {
    TempDir dir;
    const std::string input = dir.file("in.csv");
    const std::string output = dir.file("out.fcs");
    // The cells cover a negative zero in a whole column and in a decimal one, missing values as NA
    // and as an empty cell, both ends of the signed 64-bit range, and a quoted comma that must not
    // split its cell.
    const std::string lines =
        "1,5,0.1,A01,7,9007199254740993,-0,1\n"
        "2,-0,1e300,A01,8,-9223372036854775808,0.5,2\n"
        "3,12,NA,B02,9,9223372036854775807,-0.0,3\n"
        "4,7,,C03,10,1,3,4\n"
        "5,0,-inf,\"x, y\",11,2\n";  // a short line: the last two missing
    write_file(input, "EventNumberDP,Whole,Decimal,Well,,Big,Signed zero,Whole\n" + lines);
    const EventData data = classified_input(input, {"Whole"});
    write_fcs_out(fcs_out_settings(input, output), data);

    // The same file with its second "Whole" named apart, for the reader to pick.
    const std::string twin = dir.file("twin.csv");
    // "^Whole$" would match both columns of the input, so the second could not be asked for by its
    // name there.
    write_file(twin, "EventNumberDP,Whole,Decimal,Well,,Big,Signed zero,Second\n" + lines);
    const std::vector<Column> expected = csv_columns(
        twin,
        {"EventNumberDP", "^Whole$", "^Decimal$", "^$", "^Big$", "^Signed zero$", "^Second$"});
    expect_written_events(expected, every_phase_in_turn(5), output);
    const std::map<std::string, std::string> keywords = keyword_map(output);
    EXPECT_EQ(keywords.at("$DATATYPE"), "D");
    EXPECT_EQ(keywords.at("$P1N"), "EventNumberDP");
    // The number is the column's place in the CSV, while its parameter number is 4, because the
    // text column "Well" before it is not written.
    EXPECT_EQ(keywords.at("$P4N"), "column 5") << "an empty name";
    // The column's largest value is 1e300, so the range stops at its cap.
    EXPECT_EQ(keywords.at("$P3R"), std::to_string(std::uint64_t{1} << 53)) << "at most 2^53";
    // The largest value in the column is 12, and the next power of two is 16.
    EXPECT_EQ(keywords.at("$P2R"), "16");
    EXPECT_EQ(keywords.at("$P1B"), "64");
    EXPECT_EQ(keywords.at("$P7N"), "Whole-2") << "a name given twice";
    EXPECT_EQ(keywords.at("$FIL"), "in.csv");
    // The text column must leave no trace, not even its name.
    for (const auto& [name, value] : keywords) EXPECT_NE(value, "Well") << name;
}

TEST(FcsOutTest, ACsvReadInManyChunksGivesTheSameBitsAsOneRead) {
    // Over 8 MiB, so that it is read in chunks side by side: a column that
    // holds whole numbers (and a negative zero) in its first chunks and a
    // decimal at its end, which makes it a floating column whose -0 stays -0.
    TempDir dir;
    const std::string input = dir.file("in.csv");
    const std::string output = dir.file("out.fcs");
    std::string csv = "EventNumberDP,A,B,C\n";
    std::uint64_t seed = 11;
    // A row with a six-digit number takes about 6 + 1 + 5 + 1 + 10 + 3 = 26 bytes, so this many
    // rows make about 8.8 million bytes, just over 8 MiB.
    const int rows = 340'000;
    for (int i = 1; i <= rows; ++i) {
        csv.append(std::to_string(i)).push_back(',');
        // Column A gets its negative zero in row 3 and its one decimal in the last row, so the
        // first chunk taken alone looks like a whole column.
        csv.append(i == 3 ? "-0" : i == rows ? "2.5" : std::to_string(next_bits(seed) % 100000));
        csv.push_back(',');
        csv.append(std::to_string(static_cast<double>(next_bits(seed) % 1000000) / 1000.0));
        csv.append(i == 7 ? ",-0\n" : ",4\n");
    }
    write_file(input, csv);
    ASSERT_GT(csv.size(), std::size_t{8} << 20);
    const EventData data = classified_input(input, {"^A$"});
    write_fcs_out(fcs_out_settings(input, output), data);
    const std::vector<Column> expected = csv_columns(input, {"EventNumberDP", "^A$", "^B$", "^C$"});
    // Row 3 is index 2 and row 7 is index 6. These check the reader's own values first; without a
    // real -0 in `expected`, the comparison below would not test the sign.
    ASSERT_TRUE(std::signbit(expected[1].doubles[2]));
    ASSERT_FALSE(std::signbit(expected[3].doubles[6])) << "a whole column's -0 is 0";
    expect_written_events(expected, every_phase_in_turn(rows), output);

    // The same bytes on one thread and on four.
    const std::string one = dir.file("one.fcs"), four = dir.file("four.fcs");
    with_thread_limit(1, [&] { write_fcs_out(fcs_out_settings(input, one), data); });
    with_thread_limit(4, [&] { write_fcs_out(fcs_out_settings(input, four), data); });
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both files on a failure,
    // and each holds over 16 million bytes.
    EXPECT_TRUE(read_file(one) == read_file(four));
    EXPECT_TRUE(read_file(one) == read_file(output));
}

TEST(FcsOutTest, AnInputThatChangedAfterItWasReadWritesNoFile) {
    struct Case {
        const char* label;
        bool fcs;
        // Changes the input between the reading and the writing; a plain function pointer is
        // enough, as the lambdas capture nothing.
        void (*change)(const std::string& input);
    };
    const Case cases[] = {
        {"an FCS input rewritten", true,
         [](const std::string& input) {
             write_fcs_file(input, {three_channels({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})});
         }},
        {"a CSV input grown", false,
         [](const std::string& input) {
             write_file(input, "EventNumberDP,A,B\n1,2,3\n2,3,4\n3,4,5\n");
         }},
        {"the input removed", false, [](const std::string& input) { fs::remove(input); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string input = dir.file(c.fcs ? "in.fcs" : "in.csv");
        const std::string output = dir.file("out.fcs");
        if (c.fcs) write_fcs_file(input, {three_channels()});
        else write_file(input, "EventNumberDP,A,B\n1,2,3\n2,3,4\n");
        // An earlier result stands at the output path, to show that a failed run leaves it as it
        // was.
        write_file(output, "earlier");
        const EventData data = classified_input(input, {"A"});
        c.change(input);
        // Moves the file's time away from the one first read, so the change shows even if both
        // writes fall within one tick of the file system's clock. A removed input has no time to
        // move.
        if (fs::exists(input)) shift_modification_time(input, -30);
        try {
            write_fcs_out(fcs_out_settings(input, output), data);
            ADD_FAILURE() << "no failure";
        } catch (const RunFailure& failure) {
            const std::string report = failure.what();
            // rfind with position 0 matches at the very start or not at all: the report has to
            // begin with the input's path.
            EXPECT_EQ(report.rfind(input, 0), 0u) << report;
            EXPECT_NE(report.find("out.fcs"), std::string::npos) << report;
        }
        EXPECT_EQ(read_file(output), "earlier");
        // The earlier output and, if it still exists, the input: a temporary file left behind
        // would raise the count.
        EXPECT_EQ(names_in(dir.path).size(), fs::exists(input) ? 2u : 1u);
    }
}

TEST(FcsOutTest, AFolderThatCannotBeWrittenIsReported) {
    TempDir dir;
    const std::string input = dir.file("in.fcs");
    write_fcs_file(input, {three_channels()});
    const EventData data = classified_input(input, {"A"});
    try {
        // The folder "missing" was never made, so reading the input succeeds and the failure comes
        // from the output side.
        write_fcs_out(fcs_out_settings(input, dir.file("missing/out.fcs")), data);
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("cannot write the FCS file"), std::string::npos)
            << failure.what();
    }
}

}  // namespace
