// The parameters' keywords: values as the standard defines them ($PnR,
// $PnE, $PnG), the word widths of older files, and the reports of
// parameter keywords at fault.
#include "data/fcs/fcs_parameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fcs_read_helpers.h"
#include "test_support.h"

namespace {

using testing_support::bits_of;
using testing_support::channel;
using testing_support::expect_fault_reports;
using testing_support::failure_of;
using testing_support::fcs_integers;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::FcsDataSet;
using testing_support::read_sets;
using testing_support::remove_keyword;
using testing_support::set_keyword;
using testing_support::values_of;
using Events = testing_support::FcsEvents;

// Each row writes a file with the single parameter A, reads it back and compares one column, so
// the path from keyword to column is tested end to end rather than range_mask alone. A new rule
// for $PnR, $PnE or $PnG belongs here as a row whose label says what it shows.
TEST(FcsParametersTest, ValuesAsTheStandardDefinesThem) {
    struct Case {
        const char* label;
        FcsChannel channel;
        // One stored value per event; `expected` holds what it must read as, at the same position.
        std::vector<double> stored;
        std::vector<double> expected;
        // Rows that expect whole numbers must say ColumnType::integer. The default suits the rows
        // whose decades or gain can give fractions.
        ColumnType type = ColumnType::floating;
        char data_type = 'I';
    };
    auto ch = [](unsigned bits, const std::string& range, const std::string& amplification,
                 const std::string& gain = "") {
        // The name is fixed because the read below selects the column by the pattern "A".
        FcsChannel c = channel("A", bits, range);
        c.amplification = amplification;
        c.gain = gain;
        return c;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The mask is applied before the scale. With 1024 channels, 0xFC05 keeps its lowest 10 bits
    // and reads as 5. For the same reason the stored 1024 in the four-decade row becomes channel 0
    // and reads as 1, not 10^4. Channel 256 there gives 10^(4 * 256 / 1024) = 10, and in the row
    // with f2 of 5 channel 50 of 100 gives 10^(2 * 50 / 100) * 5 = 50. The 64-bit row expects a
    // floating column though its one value is 0, so there the type cannot rest on the values
    // found.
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
        // The type is checked apart from the values, since values_of gives an integer column and a
        // floating one in the same form for the next comparison.
        EXPECT_EQ(column.type, c.type) << c.label;
        // There is no tolerance here: an expected value must be the very double that the reader
        // computes. That is why the float row expects 1e-3 rounded to float first.
        EXPECT_EQ(bits_of(values_of(column)), bits_of(c.expected)) << c.label;
    }

    // Bits above 64-bit ranges and int64: a whole 64-bit word.
    FcsDataSet wide = fcs_list_mode('I', true, {ch(64, "18446744073709551616", "0,0")}, {});
    // The set was built without events, so the count must be set by hand to match the two words
    // stored next.
    set_keyword(wide, "$TOT", "2");
    // The words are given as integers because the events of fcs_list_mode are doubles, which
    // cannot hold 2^64 - 1 or 2^63 + 1 exactly.
    wide.data = fcs_integers({8}, true, {{~std::uint64_t{0}}, {(std::uint64_t{1} << 63) + 1}});
    // Reading `doubles` also shows that the column is a floating one. Both literals round as the
    // reader's conversion must: the first to 2^64, the second to 2^63.
    EXPECT_EQ(bits_of(read_sets({wide}, {"A"}).table.params[0].doubles),
              bits_of({18446744073709551615.0, 9223372036854775809.0}));
}

// Widths of 10 and 12 bits both take a word of 2 bytes, so an event of these two parameters is 4
// bytes long. The first half reads such words, and the second gives the same parameters too few
// bytes for them.
TEST(FcsParametersTest, OlderFilesStoreTenAndTwelveBitsInSixteenBitWords) {
    FcsDataSet set = fcs_list_mode('I', true, {channel("A", 10), channel("B", 12, "4096")},
                                   {{700, 4095}, {1023, 0}});
    // $PnB values that are no whole number of bytes belong to this older version.
    set.version = "FCS2.0";
    set.offset_keywords = false;
    // Flags stored above the value's bits are cleared.
    set.data = fcs_integers({2, 2}, true, {{0x8000 | 700, 0xF000 | 4095}, {1023, 0x1000}});
    EventData data = read_sets({set}, {"A", "B"});
    // 0x8000 | 700 has bit 15 set, above the 10 bits that count, and reads as 700.
    EXPECT_EQ(data.table.params[0].integers, (std::vector<std::int64_t>{700, 1023}));
    // 0xF000 | 4095 fills the whole word and keeps its lowest 12 bits, 4095. 0x1000 is bit 12
    // alone, the first one above the mask, and reads as 0.
    EXPECT_EQ(data.table.params[1].integers, (std::vector<std::int64_t>{4095, 0}));

    // Bit-packed values (3 bytes for two 12-bit values) are not read.
    set.data = std::string(6, '\0');
    set_keyword(set, "$TOT", "2");
    // Parameter A goes from 10 to 12 bits, so that two events of two values, packed, make 4 * 12 =
    // 48 bits, the 6 bytes stored above. In 2-byte words they would need 8.
    set_keyword(set, "$P1B", "12");
    set_keyword(set, "$P1R", "4096");
    const std::string report = failure_of(set);
    EXPECT_NE(report.find("holds 6 bytes, but $TOT 2 events of 4 bytes"), std::string::npos)
        << report;
    EXPECT_NE(report.find("bit-packed values are not supported"), std::string::npos) << report;
}

// Each row is a label, one change to a valid data set and a part of the message that must come
// back. With a single change per row, the report can only be about that keyword.
TEST(FcsParametersTest, FaultsNameTheKeyword) {
    // The byte offsets expected in some rows (294, 315) follow from the TEXT that the helper
    // writes, so a change to its keywords or their order moves them. The row with a $PAR of 10^12
    // expects the count to be held against the keywords present.
    expect_fault_reports({
        {"no $PAR", [](FcsDataSet& s) { remove_keyword(s, "$PAR"); },
         "data.fcs: the TEXT segment has no $PAR keyword"},
        {"no $P2B", [](FcsDataSet& s) { remove_keyword(s, "$P2B"); }, "no $P2B keyword"},
        {"no $P2N", [](FcsDataSet& s) { remove_keyword(s, "$P2N"); }, "no $P2N keyword"},
        {"no $P2R", [](FcsDataSet& s) { remove_keyword(s, "$P2R"); }, "no $P2R keyword"},
        {"$PAR 0", [](FcsDataSet& s) { set_keyword(s, "$PAR", "0"); }, "at least one parameter"},
        {"$PAR not a number", [](FcsDataSet& s) { set_keyword(s, "$PAR", "3a"); },
         "keyword $PAR (byte 294): '3a' is not a whole number"},
        {"$PAR beyond the keywords", [](FcsDataSet& s) { set_keyword(s, "$PAR", "1000000000000"); },
         "1000000000000 parameters, but the TEXT holds only"},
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
    });
}

}  // namespace
