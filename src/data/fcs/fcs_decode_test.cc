// Decoding events: every data type, byte order and word width, and the same
// values whatever the chunk size and the thread count.
#include "data/fcs/fcs_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fcs_read_helpers.h"
#include "parallel/thread_limit.h"
#include "test_support.h"

namespace {

using testing_support::bits_of;
using testing_support::channel;
using testing_support::column_of;
using testing_support::fcs_integers;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::FcsDataSet;
using testing_support::next_bits;
using testing_support::read_sets;
using testing_support::set_keyword;
using testing_support::TempDir;
using testing_support::values_of;
using testing_support::write_fcs_file;
using Events = testing_support::FcsEvents;

// Each case writes three events and reads them back, comparing values by their bits and checking
// the column's name and type. Integer cases must give 64-bit integer columns, F and D cases
// floating ones.
TEST(FcsDecodeTest, EveryDataTypeByteOrderAndWidth) {
    struct Case {
        const char* label;
        char type;
        bool big_endian;
        std::vector<FcsChannel> channels;
        Events events;
        std::vector<ColumnType> types;
    };
    // The widths add up to an 18-byte event with the fields at offsets 0, 1, 3, 7 and 15, so the
    // wider words stand at unaligned places and one value takes three bytes. Each range is two to
    // the power of the width, except for W64, whose range of 2^63 leaves a mask of 63 bits.
    const std::vector<FcsChannel> mixed_widths = {
        channel("W8", 8, "256"), channel("W16", 16, "65536"), channel("W32", 32, "4294967296"),
        channel("W64", 64, "9223372036854775808"), channel("W24", 24, "16777216")};
    // The second event sets every bit of the 8, 16, 24 and 32-bit words. Its W64 value is
    // 9007199254740991, because the literal rounds to 2^53 before 1 is taken off. In the third
    // event the bytes of a word differ, as in 258 = 0x0102 and 65539 = 0x010003, so a swapped byte
    // order shows.
    const Events mixed_events = {{0, 0, 0, 0, 0},
                                 {255, 65535, 4294967295.0, 9007199254740993.0 - 1, 16777215},
                                 {1, 258, 16909060, 72623859790382856.0, 65539}};
    const std::vector<ColumnType> integers(5, ColumnType::integer);
    const std::vector<FcsChannel> floats = {channel("X", 32), channel("Y", 32)};
    const std::vector<FcsChannel> doubles = {channel("X", 64), channel("Y", 64)};
    // 16777217 is 2^24 + 1, which a 32-bit float cannot hold, so this value also shows that the
    // column has float precision.
    const Events float_events = {
        {1.5, -0.0}, {-3.25e-20f, 1e30f}, {std::numeric_limits<double>::infinity(), 16777217.0}};
    // 5e-324 is the smallest double above zero and 0.1 has no exact binary form, so a detour
    // through a narrower type would change the bits.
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
        // Patterns are listed in channel order and anchored at both ends, so column p can be
        // compared with channel p below.
        for (const FcsChannel& ch : c.channels) patterns.push_back("^" + ch.name + "$");
        EventData data = read_sets({fcs_list_mode(c.type, c.big_endian, c.channels, c.events)},
                                   patterns, Compensation::apply, 7);
        // A wrong event count ends the test here, before the columns are compared with expected
        // values of another length.
        ASSERT_EQ(data.table.num_events, c.events.size()) << c.label;
        for (std::size_t p = 0; p < c.channels.size(); ++p) {
            const Column& column = data.table.params[p];
            EXPECT_EQ(column.name, c.channels[p].name) << c.label;
            EXPECT_EQ(column.type, c.types[p]) << c.label << ", " << column.name;
            std::vector<double> expected = column_of(c.events, p);
            // F data holds only float precision, so the expected values are narrowed and widened
            // again: 16777217 becomes 16777216.
            if (c.type == 'F') {
                for (double& v : expected) v = static_cast<float>(v);
            }
            // Comparing bits tells -0.0 from 0.0, which an ordinary comparison takes as equal.
            EXPECT_EQ(bits_of(values_of(column)), bits_of(expected))
                << c.label << ", " << column.name;
        }
        // Event numbers count from 1, whatever the data type.
        EXPECT_EQ(data.event_num_col.name, "EventNumberDP");
        EXPECT_EQ(data.event_num_col.type, ColumnType::integer);
        EXPECT_EQ(data.event_num_col.integers, (std::vector<std::int64_t>{1, 2, 3})) << c.label;
    }
}

// An event is 2 + 4 + 1 + 8 = 15 bytes, so 70,001 events take 1,050,015 bytes, just over the
// largest chunk of 1,048,576. That chunk holds 69,905 events and leaves 96 for a second one, so
// every chunk size given below splits the data.
TEST(FcsDecodeTest, SameValuesAtEveryChunkSizeAndThreadCount) {
    // Enough events for several blocks per chunk, in widths that do not
    // divide the chunk sizes, with bits above each range set.
    const std::vector<unsigned> widths = {2, 4, 1, 8};
    // These are the masks that the ranges further down lead to: 1000 needs 10 bits and gives 1023,
    // while 281474976710656 is 2^48 and gives 48 set bits.
    const std::vector<std::uint64_t> masks = {1023, 0xFFFFF, 0xFF, 0xFFFFFFFFFFFF};
    std::vector<std::vector<std::uint64_t>> stored(70'001, std::vector<std::uint64_t>(4));
    std::uint64_t state = 11;
    for (auto& event : stored) {
        for (std::size_t p = 0; p < 4; ++p) {
            // The shift keeps the top 8, 16, 32 or 64 bits of the random word, so the value fits
            // its width; for the 8-byte parameter the shift is 0.
            event[p] = next_bits(state) >> (64 - 8 * widths[p]);
        }
    }
    // The set starts without channels or events, and the keywords and DATA bytes are added by
    // hand. $PAR, $TOT, the $PnB widths and the stored words must agree with each other.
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
    // Only B is logarithmic, so it becomes a column of doubles while A, C and D stay whole. A
    // stored 524288 is half the range and gives 2 * 10^1.5, about 63.2.
    set.keywords.emplace_back("$P2E", "3,2");
    set.data = fcs_integers(widths, true, stored);
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_fcs_file(path, {set});

    // One thread and the default chunk size give the values that the other runs must repeat.
    const EventData reference = with_thread_limit(1, [&] {
        return read_fcs_file(path, {"D", "B", "A"}, Compensation::apply);
    });
    ASSERT_EQ(reference.table.num_events, stored.size());
    // Every 997th event, 71 in all, is checked against the stored words. Columns follow the order
    // of the patterns, so column 0 is D, the fourth stored value.
    for (std::size_t i = 0; i < stored.size(); i += 997) {
        EXPECT_EQ(reference.table.params[0].integers[i],
                  static_cast<std::int64_t>(stored[i][3] & masks[3]));
        EXPECT_EQ(reference.table.params[2].integers[i],
                  static_cast<std::int64_t>(stored[i][0] & masks[0]));
        const double x = static_cast<double>(stored[i][1] & masks[1]);
        // The formula written here may round differently from the reader's, so a few units in the
        // last place are allowed; the runs themselves are compared bit for bit.
        EXPECT_DOUBLE_EQ(reference.table.params[1].doubles[i], std::pow(10.0, 3 * x / 1048576) * 2);
    }
    for (std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
        // The sizes give chunks of 1, 66 and 69,905 events; a size below one event still reads
        // one.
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
    // The matrix lists A, C, B while the read asks for A, B, C, so a mix-up between matrix places
    // and column places would show.
    write_fcs_file(path, {set});
    auto compensated = [&](std::size_t threads, std::size_t chunk) {
        const EventData data = with_thread_limit(threads, [&] {
            return read_fcs_file(path, {"A", "B", "C"}, Compensation::apply, chunk);
        });
        // The bits of all the columns are joined end to end, so one comparison covers every
        // compensated value.
        std::vector<std::uint64_t> all;
        for (const Column& column : data.table.params) {
            const std::vector<std::uint64_t> b = bits_of(column.doubles);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    };
    const std::vector<std::uint64_t> one_thread = compensated(1, std::size_t{1} << 20);
    // The size is checked first, as two results without any doubles would compare equal.
    ASSERT_EQ(one_thread.size(), 3 * stored.size());
    EXPECT_EQ(compensated(8, 1000), one_thread);
    // 65,536 bytes hold 4,369 events, which makes 17 chunks, the last with 97 events.
    EXPECT_EQ(compensated(5, std::size_t{1} << 16), one_thread);
}

}  // namespace
