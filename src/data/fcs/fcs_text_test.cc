// The TEXT segment: any delimiter, keywords in any case and with spaces,
// padding and a cut-off last value, keywords written twice; what it keeps of
// a segment of many keywords.
#include "data/fcs/fcs_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "fcs_read_helpers.h"
#include "run_failure.h"

namespace {

using testing_support::expect_fault_reports;
using testing_support::FcsDataSet;
using testing_support::read_sets;
using testing_support::remove_keyword;
using testing_support::set_keyword;
using testing_support::three_channels;
using testing_support::values_of;
using Events = testing_support::FcsEvents;

TEST(FcsTextTest, TextSegmentForms) {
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

TEST(FcsTextTest, FaultsNameTheKeyword) {
    expect_fault_reports({
        {"$TOT twice", [](FcsDataSet& s) { s.keywords.emplace_back("$TOT", "3"); },
         "keyword $TOT (byte 301): written again at byte 410 with another value ('2', then '3')"},
        {"no value", [](FcsDataSet& s) { s.text_padding = "$P1S"; },
         "data.fcs: TEXT segment: keyword '$P1S' at byte "},
    });
}

TEST(FcsTextTest, KeepsOfManyKeywordsOnlyThoseLookedUp) {
    // 200,000 keywords of other names, parameter keywords up to the largest
    // number kept and beyond, and one listed keyword written 50,000 times.
    std::string bytes = "/$PAR/2/";
    for (int k = 0; k < 200'000; ++k) {
        bytes.push_back('K');
        bytes.append(std::to_string(k));
        bytes.append("/1/");
    }
    for (int k = 0; k < 50'000; ++k) bytes += "$TOT/5/";
    bytes += "$P1N/A/$P100000N/x/$P100001N/y/$P1X/z/";
    FcsText text;
    add_text_segment(text, bytes, 256, "TEXT segment", "f");
    EXPECT_EQ(text.keyword_count, 250'005u);
    EXPECT_EQ(text.parameter_keywords.size(), 99'999u * 6 + 1);
    EXPECT_LE(text.listed.size(), 20u);
    EXPECT_EQ(find_keyword(text, "$TOT", "f")->value, "5");
    EXPECT_EQ(find_keyword(text, "$P100000N", "f")->value, "x");
    EXPECT_FALSE(find_keyword(text, "$P2N", "f").has_value());
    EXPECT_THROW(find_keyword(text, "K7", "f"), std::logic_error);
    EXPECT_THROW(find_keyword(text, "$P100001N", "f"), std::logic_error);

    // One of the 50,000 differs: reported with the first and its place.
    bytes += "$TOT/6/";
    FcsText changed;
    add_text_segment(changed, bytes, 256, "TEXT segment", "f");
    try {
        find_keyword(changed, "$TOT", "f");
        ADD_FAILURE() << "no report";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "f: keyword $TOT (byte " + std::to_string(256 + bytes.find("$TOT/5/")) +
                      "): written again at byte " + std::to_string(256 + bytes.rfind("$TOT/6/")) +
                      " with another value ('5', then '6')");
    }
}

}  // namespace

namespace {

// Every keyword in order, as for_each_keyword gives them: also those the
// TEXT keeps no place of, a keyword each time it stands, the names as
// written, values as read through the tolerances.
TEST(FcsTextTest, EveryKeywordIsVisitedInOrder) {
    const std::string primary = "/$PAR/1/Tube Name/T1/$COM/a//b/$COM/again/ $Cyt /X/EMPTY//$TOT/2/";
    const std::string supplemental = "/EXTRA/1/";
    FcsText text;
    add_text_segment(text, primary, 58, "TEXT segment", "f.fcs");
    add_text_segment(text, supplemental, 1000, "supplemental TEXT segment", "f.fcs");
    std::vector<std::string> seen;
    for_each_keyword(text, [&](const FcsTextEntry& entry) {
        seen.push_back(entry.written_name + "|" + entry.keyword.name + "=" + entry.keyword.value +
                       "@" + std::to_string(entry.keyword.offset) +
                       (entry.keyword.empty ? " empty" : ""));
    });
    const auto at = [&](const char* name, std::size_t from = 0) {
        return std::to_string(58 + primary.find(name, from));
    };
    const std::vector<std::string> expected = {
        "$PAR|$PAR=1@" + at("$PAR"),   "Tube Name|TUBE NAME=T1@" + at("Tube"),
        "$COM|$COM=a/b@" + at("$COM"), "$COM|$COM=again@" + at("$COM", primary.find("$COM") + 1),
        "$Cyt|$CYT=X@" + at(" $Cyt"),  "EMPTY|EMPTY=@" + at("EMPTY") + " empty",
        "$TOT|$TOT=2@" + at("$TOT"),   "EXTRA|EXTRA=1@1001",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(text.keyword_count, 8u);
}

}  // namespace
