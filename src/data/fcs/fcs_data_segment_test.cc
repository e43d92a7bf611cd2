// Where the DATA segment is given (HEADER, $BEGINDATA/$ENDDATA, offsets above
// 99,999,999, FCS2.0, several data sets, a supplemental TEXT) and the
// reports of offsets and event counts at fault.
#include "data/fcs/fcs_data_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fcs_read_helpers.h"
#include "test_support.h"

namespace {

using testing_support::column_of;
using testing_support::expect_fault_reports;
using testing_support::failure_of;
using testing_support::failure_of_bytes;
using testing_support::fcs_bytes;
using testing_support::FcsDataSet;
using testing_support::FcsHeaderData;
using testing_support::read_sets;
using testing_support::remove_keyword;
using testing_support::set_keyword;
using testing_support::TempDir;
using testing_support::three_channels;
using testing_support::values_of;
using testing_support::write_file;
using Events = testing_support::FcsEvents;

// The same three events are read back from each arrangement, so a block passes only if the right
// bytes were found. Changes to a set within a block add up: later calls keep what earlier ones
// altered.
TEST(FcsDataSegmentTest, WhereTheDataSegmentIsGiven) {
    const Events events = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // A failed ASSERT_EQ leaves only this lambda, so the remaining arrangements still run; the
    // label tells which one failed.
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
        // Puts the data at offsets of nine digits, one more than an eight-byte HEADER field can
        // hold.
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
        // The DATA begin field of the HEADER stands after 10 bytes of version and spaces and two
        // eight-byte TEXT offsets: 10 + 2 * 8 = 26. The new text is eight bytes as well, so
        // nothing after it moves.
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
        // Leaves the HEADER's pair as the only one.
        set.offset_keywords = false;
        reads_all({set}, "FCS2.0");
        // The count now comes from the length: 18 bytes of 6-byte events make 3.
        remove_keyword(set, "$TOT");
        reads_all({set}, "FCS2.0 without $TOT");
        // $TOT is still missing here. Channel B can now be found only through its $P2S.
        remove_keyword(set, "$P2N");
        set_keyword(set, "$P2S", "B");
        reads_all({set}, "FCS2.0 without $P2N");
    }
    {
        // An end offset one byte off either way, also one past the end of
        // the file; two bytes past it is too far.
        FcsDataSet set = three_channels(events);
        // The end offset now claims 19 bytes for 18 bytes of events; with -1 it claims 17.
        set.data_end_error = 1;
        reads_all({set}, "one byte past");
        set.data_end_error = -1;
        reads_all({set}, "one byte short");
        // With nothing after the events, an end one byte too far lies past the end of the file as
        // well, which is the one_past_end case.
        set.trailer.clear();
        set.data_end_error = 1;
        reads_all({set}, "one byte past the end of the file");
        // Two bytes too many fit no tolerance, so the pair is refused.
        set.data_end_error = 2;
        EXPECT_NE(failure_of(set).find("past the end of the file"), std::string::npos);
    }
    {
        // Several data sets: the first one.
        FcsDataSet first = three_channels(events);
        // Its values and its single event differ from the first set's, so reading the wrong set
        // would show in both the count and the columns.
        FcsDataSet second = three_channels({{9, 9, 9}});
        second.version = "FCS3.0";
        reads_all({first, second}, "two data sets");
        first.version = "FCS2.0";
        first.offset_keywords = false;
        // 0 says that no data set follows, though one does; the first must be read all the same.
        set_keyword(first, "$NEXTDATA", "0");
        reads_all({first, second}, "an FCS2.0 data set before an FCS3.0 one");
    }
    {
        // A supplemental TEXT segment holds keywords too; one that does not
        // begin with the delimiter holds other data and is passed over.
        FcsDataSet set = three_channels(events);
        // $P3N now stands only in the supplemental segment, so channel C is found only if both
        // segments' keywords are put together.
        remove_keyword(set, "$P3N");
        set.supplemental = {{"$P3N", "C"}, {"$P1S", "stain one"}};
        reads_all({set}, "supplemental TEXT");
        // The request matches the supplemental $P1S, while the feature keeps its $P1N name, A.
        EXPECT_EQ(read_sets({set}, {"one"}).feature_names, (std::vector<std::string>{"A"}));
        std::string bytes = fcs_bytes({set});
        const std::size_t at = bytes.find("/$P3N/C/$P1S");
        // Overwrites the segment's opening delimiter in place, so every offset still holds. The
        // segment is then passed over and its $P3N is missed.
        bytes[at] = 'P';
        EXPECT_NE(failure_of_bytes(bytes, {"A"}).find("no $P3N keyword"), std::string::npos);
    }
    {
        // No events.
        FcsDataSet set = three_channels({});
        // $TOT 0 must give empty columns and not a failure.
        EventData data = read_sets({set}, {"A", "B"});
        EXPECT_EQ(data.table.num_events, 0u);
        EXPECT_TRUE(data.table.params[0].integers.empty());
        EXPECT_TRUE(data.event_num_col.integers.empty());
    }
}

TEST(FcsDataSegmentTest, FaultsNameTheSegment) {
    // The unchanged set holds 2 events of three 2-byte values, 12 bytes. With $PAR 2 an event
    // shrinks to 4 bytes, so 8 are needed and the 12 fit no tolerance. The largest $TOT times 6
    // does not fit into 64 bits, which gives the report without a number.
    expect_fault_reports({
        {"no $TOT", [](FcsDataSet& s) { remove_keyword(s, "$TOT"); }, "no $TOT keyword"},
        {"$PAR too small for the data", [](FcsDataSet& s) { set_keyword(s, "$PAR", "2"); },
         "holds 12 bytes, but $TOT 2 events of 4 bytes (the $PAR 2 parameters' $PnB) need 8"},
        {"$TOT too large", [](FcsDataSet& s) { set_keyword(s, "$TOT", "3"); },
         "DATA segment ($BEGINDATA-$ENDDATA) (bytes "},
        {"$TOT far too large", [](FcsDataSet& s) { set_keyword(s, "$TOT", "9223372036854775807"); },
         "need more than a file can hold"},
        {"DATA past the end", [](FcsDataSet& s) { s.data_end_error = 20; },
         "ends past the end of the file"},
        {"DATA inside the TEXT",
         [](FcsDataSet& s) {
             // The two offsets are written by hand, and a HEADER of zeros leaves them as the only
             // pair, so the report is about one segment. 300 to 311 is 12 bytes, the right size,
             // which leaves the overlap as the only fault.
             s.offset_keywords = false;
             s.header_data = FcsHeaderData::zeros;
             s.keywords.emplace_back("$BEGINDATA", "300");
             s.keywords.emplace_back("$ENDDATA", "311");
         },
         "DATA segment ($BEGINDATA-$ENDDATA) (bytes 300-311) overlaps the TEXT segment (bytes "
         "256-"},
        {"DATA ending before it begins",
         [](FcsDataSet& s) {
             s.offset_keywords = false;
             s.header_data = FcsHeaderData::zeros;
             s.keywords.emplace_back("$BEGINDATA", "900");
             s.keywords.emplace_back("$ENDDATA", "800");
         },
         "(bytes 900-800) ends before it begins"},
        {"$BEGINDATA alone",
         [](FcsDataSet& s) {
             // The HEADER's pair is left as it was, which shows that a lone keyword is reported
             // and not passed over in its favour.
             s.offset_keywords = false;
             s.keywords.emplace_back("$BEGINDATA", "900");
         },
         "keyword $BEGINDATA (byte "},
        {"no DATA offsets anywhere",
         [](FcsDataSet& s) {
             // With neither source giving a pair and $TOT above 0, the search fails before any
             // pair is judged.
             s.offset_keywords = false;
             s.header_data = FcsHeaderData::zeros;
         },
         "no DATA segment: the HEADER's DATA offsets are 0"},
    });
}

}  // namespace
