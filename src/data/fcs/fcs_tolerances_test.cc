// The departures from the standard that the reader reads through, as
// instruments and programs write them, each at its edges, in one table: the
// events as read and one note per kind of departure, or, where the file
// cannot settle what it means, the report. Files from the test-side writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/fcs/fcs_reader.h"
#include "fcs_read_helpers.h"

namespace {

using testing_support::FcsDataSet;
using testing_support::read_sets;
using testing_support::remove_keyword;
using testing_support::set_keyword;
using testing_support::three_channels;
using testing_support::values_of;

struct Case {
    const char* label;
    void (*change)(FcsDataSet&);
    // Reading: how many notes (one per kind of departure), and parts of them.
    std::size_t kinds = 0;
    std::vector<std::string> notes;
    // Failing: part of the report.
    const char* report = "";
};

// Keyword `name` written with `value` as it is, before $P1N.
void insert_verbatim(FcsDataSet& s, const std::string& name, const std::string& value) {
    for (std::size_t k = 0; k < s.keywords.size(); ++k) {
        if (s.keywords[k].first == "$P1N") {
            s.keywords.insert(s.keywords.begin() + static_cast<std::ptrdiff_t>(k), {name, value});
            break;
        }
    }
    s.verbatim.push_back(name);
}

TEST(FcsTolerancesTest, EachDepartureReadOrRefusedAndTold) {
    const std::vector<Case> cases = {
        {"as the standard writes it", [](FcsDataSet&) {}, 0, {}},

        // Padding after the last value, inside the TEXT segment.
        {"spaces and NULs after the last delimiter",
         [](FcsDataSet& s) { s.text_padding = std::string("   \0\0\r\n", 7); },
         1,
         {"the TEXT segment ends in 7 bytes of padding (spaces, NULs or line ends) after the "
          "last value; passed over"}},
        {"padding closed by a delimiter of its own",
         [](FcsDataSet& s) { s.text_padding = "    /"; },
         1,
         {"ends in 5 bytes of padding"}},
        {"one byte of padding",
         [](FcsDataSet& s) { s.text_padding.assign(1, ' '); },
         1,
         {"ends in 1 byte of padding"}},

        // A last value without its closing delimiter.
        {"no delimiter after the last value",
         [](FcsDataSet& s) { s.close_text = false; },
         1,
         {"the TEXT segment ends without the delimiter that closes its last value (keyword "
          "$NEXTDATA at byte "}},
        {"no delimiter, then padding",
         [](FcsDataSet& s) {
             s.close_text = false;
             s.text_padding = std::string(" \0", 2);
         },
         2,
         {"ends in 2 bytes of padding", "ends without the delimiter that closes its last value"}},
        {"a last keyword cut off by the segment's end",
         [](FcsDataSet& s) { s.text_padding = "$P3S/C stain"; },
         1,
         {"ends without the delimiter that closes its last value (keyword $P3S at byte "}},
        {"a last keyword without any value",
         [](FcsDataSet& s) { s.text_padding = "$P1S"; },
         0,
         {},
         "data.fcs: TEXT segment: keyword '$P1S' at byte "},
        {"a last keyword and its delimiter, no value",
         [](FcsDataSet& s) { s.text_padding = "$P1S/"; },
         0,
         {},
         "keyword '$P1S' at byte "},

        // Empty values, written as a doubled delimiter after the keyword.
        {"an empty value before a standard keyword",
         [](FcsDataSet& s) { insert_verbatim(s, "$SRC", ""); },
         1,
         {"1 keyword has an empty value, written as a doubled delimiter after the keyword (the "
          "first: $SRC at byte "}},
        {"two empty values in a row",
         [](FcsDataSet& s) {
             insert_verbatim(s, "$SRC", "");
             insert_verbatim(s, "$CELLS", "");
         },
         1,
         {"2 keywords have an empty value", "(the first: $SRC at byte "}},
        {"an empty value before another keyword, the TEXT otherwise standard",
         [](FcsDataSet& s) {
             // Without the sign of a writer that leaves values empty, the
             // doubled delimiter is the standard's: one inside the keyword.
             insert_verbatim(s, "CREATOR", "");
             insert_verbatim(s, "TUBE NAME", "A1");
         },
         0,
         {}},
        {"the last value empty, as the segment's last two bytes",
         [](FcsDataSet& s) {
             s.last_keywords = {{"&1 Analysis", ""}};
             s.verbatim = {"&1 Analysis"};
         },
         1,
         {"1 keyword has an empty value", "(the first: &1 ANALYSIS at byte "}},
        {"the last value empty, and so others before other keywords",
         [](FcsDataSet& s) {
             s.last_keywords = {
                 {"&5 Prefix", ""}, {"&6 Prefix", ""}, {"&7 Sample", "T"}, {"&8 Analysis", ""}};
             s.verbatim = {"&5 Prefix", "&6 Prefix", "&8 Analysis"};
         },
         1,
         {"3 keywords have an empty value", "(the first: &5 PREFIX at byte "}},
        {"the last value empty, then padding",
         [](FcsDataSet& s) {
             s.last_keywords = {{"&1 Analysis", ""}};
             s.verbatim = {"&1 Analysis"};
             s.text_padding = "  ";
         },
         2,
         {"ends in 2 bytes of padding", "1 keyword has an empty value"}},
        {"an empty value where the events need one",
         [](FcsDataSet& s) {
             remove_keyword(s, "$P2N");
             insert_verbatim(s, "$P2N", "");
         },
         0,
         {},
         "keyword $P2N (byte "},

        // The delimiter inside a value, not doubled.
        {"a comment holding the delimiter",
         [](FcsDataSet& s) { insert_verbatim(s, "$COM", "a/b"); },
         1,
         {"1 value holds the TEXT's delimiter '/' without doubling it (the first: keyword $COM "
          "at byte ",
          ", read as 'a/b'); each was read as one value up to the next keyword"}},
        {"a stain name holding the delimiter",
         [](FcsDataSet& s) {
             set_keyword(s, "$P3S", "CD3/CD8");
             s.verbatim.push_back("$P3S");
         },
         1,
         {"(the first: keyword $P3S at byte ", "read as 'CD3/CD8'"}},
        {"a delimiter undoubled in each of two values, so that the fields pair up",
         [](FcsDataSet& s) {
             insert_verbatim(s, "$COM", "a/b");
             set_keyword(s, "$P3S", "CD3/CD8");
             s.verbatim.push_back("$P3S");
         },
         1,
         {"2 values hold the TEXT's delimiter", "(the first: keyword $COM at byte "}},
        {"an undoubled delimiter before a keyword of another program, the fields pairing up",
         [](FcsDataSet& s) {
             // Nothing shows where the value ends: it is read as the
             // standard reads it, a keyword "b" of the value "CREATOR".
             insert_verbatim(s, "$COM", "a/b");
             insert_verbatim(s, "CREATOR", "x/y");
         },
         0,
         {}},
        {"a delimiter undoubled in each of three values",
         [](FcsDataSet& s) {
             insert_verbatim(s, "$COM", "a/b");
             insert_verbatim(s, "$OP", "c/d");
             insert_verbatim(s, "$SMNO", "e/f");
         },
         1,
         {"3 values hold the TEXT's delimiter"}},
        {"a short name holding the delimiter",
         [](FcsDataSet& s) {
             set_keyword(s, "$P2N", "B/x");
             s.verbatim.push_back("$P2N");
         },
         0,
         {},
         "keyword $P2N (byte 342): its value 'B/x' holds the TEXT's delimiter without doubling "
         "it, so where it ends is not certain"},
        {"the delimiter undoubled in a number",
         [](FcsDataSet& s) {
             remove_keyword(s, "$TOT");
             insert_verbatim(s, "$TOT", "2/0");
         },
         0,
         {},
         "keyword $TOT (byte "},

        // The DATA segment's offsets.
        {"DATA one byte longer than the events",
         [](FcsDataSet& s) { s.data_end_error = 1; },
         1,
         {"the DATA segment ($BEGINDATA-$ENDDATA) (bytes ",
          ") holds one byte more than the $TOT 2 events of 6 bytes; the events were read and the "
          "last byte passed over"}},
        {"DATA end one past the end of the file",
         [](FcsDataSet& s) {
             s.data_end_error = 1;
             s.trailer.clear();
         },
         1,
         {"ends one byte past the end of the file ("}},
        {"DATA end two past the end of the file",
         [](FcsDataSet& s) {
             s.data_end_error = 2;
             s.trailer.clear();
         },
         0,
         {},
         "ends past the end of the file ("},
        {"DATA one byte shorter than the events",
         [](FcsDataSet& s) { s.data_end_error = -1; },
         1,
         {"ends one byte before the $TOT 2 events of 6 bytes do; the events, which the file "
          "holds, were read"}},
        {"DATA two bytes longer than the events",
         [](FcsDataSet& s) { s.data_end_error = 2; },
         0,
         {},
         "holds 14 bytes, but $TOT 2 events of 6 bytes (the $PAR 3 parameters' $PnB) need 12"},
        {"the HEADER's DATA inside the TEXT",
         [](FcsDataSet& s) {
             s.header_begin_error = -40;
             s.header_end_error = -40;
         },
         1,
         {"the HEADER's DATA offsets (bytes ", ") disagree: the first overlaps the TEXT segment",
          "; the events were read from the second, which holds the $TOT 2 events of 6 bytes"}},
        {"the HEADER's DATA end past the end of the file",
         [](FcsDataSet& s) { s.header_end_error = 1000; },
         1,
         {"disagree: the first ends past the end of the file ("}},
        {"the HEADER's DATA a byte too long, the keywords right",
         [](FcsDataSet& s) { s.header_end_error = 1; },
         1,
         {"disagree: the first holds one byte more than the events"}},
        {"$BEGINDATA/$ENDDATA too long, the HEADER right",
         [](FcsDataSet& s) { s.keyword_end_error = 4; },
         1,
         {"$BEGINDATA/$ENDDATA (bytes ",
          "disagree: the first holds 16 bytes; the events were read "
          "from the second"}},
        {"$BEGINDATA inside the TEXT, the HEADER right",
         [](FcsDataSet& s) { s.keyword_begin_error = -30; },
         1,
         {"disagree: the first overlaps the TEXT segment"}},
        {"an FCS2.0 HEADER wrong, $BEGINDATA/$ENDDATA right",
         [](FcsDataSet& s) {
             s.version = "FCS2.0";
             s.header_end_error = 3;
         },
         1,
         {"the HEADER's DATA offsets (bytes ", "disagree: the first holds 15 bytes"}},
        {"both pairs wrong",
         [](FcsDataSet& s) {
             s.header_end_error = 3;
             s.keyword_end_error = 5;
         },
         0,
         {},
         "neither pair of DATA offsets fits the events: the DATA segment ($BEGINDATA-$ENDDATA) "
         "(bytes 489-505) holds 17 bytes, the DATA segment (HEADER) (bytes 489-503) holds 15 "
         "bytes; $TOT 2 events of 6 bytes (the $PAR 3 parameters' $PnB) need 12 bytes"},
        {"one pair inside the TEXT, the other past the end of the file",
         [](FcsDataSet& s) {
             s.header_end_error = 900;
             s.keyword_begin_error = -40;
         },
         0,
         {},
         "neither pair of DATA offsets fits the events: the DATA segment ($BEGINDATA-$ENDDATA) "
         "(bytes 449-500) overlaps the TEXT segment (bytes 256-488), the DATA segment (HEADER) "
         "(bytes 489-1400) ends past the end of the file (509 bytes); $TOT 2 events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FcsDataSet set = three_channels();
        set_keyword(set, "$P3S", "C stain");
        c.change(set);
        const std::string report = testing_support::failure_of(set, {"A", "C"});
        if (*c.report != '\0') {
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
            EXPECT_EQ(report.rfind("data.fcs: ", 0), 0u) << report;
            continue;
        }
        ASSERT_EQ(report, "");
        const EventData data = read_sets({set}, {"A", "C"});
        EXPECT_EQ(values_of(data.table.params[0]), (std::vector<double>{1, 4}));
        EXPECT_EQ(values_of(data.table.params[1]), (std::vector<double>{3, 6}));
        const std::string all = testing::PrintToString(data.input_notes);
        ASSERT_EQ(data.input_notes.size(), c.kinds) << all;
        for (const std::string& part : c.notes) EXPECT_NE(all.find(part), std::string::npos) << all;
        // A note gives its facts, never the file's name.
        EXPECT_EQ(all.find("data.fcs"), std::string::npos) << all;
        // The stain names read as written, a delimiter in them or not.
        EXPECT_EQ(read_sets({set}, {"C stain|CD3"}).feature_names, (std::vector<std::string>{"C"}));
    }
}

}  // namespace
