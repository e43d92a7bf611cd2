// The segments ahead of a written FCS file's events, read back by the
// project's HEADER and TEXT readers: the offsets of DATA segments below and
// past what the HEADER can name, and the delimiter when keywords hold the
// usual ones.
#include "fcs_out/fcs_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_text.h"
#include "run_failure.h"

namespace {

// The head's HEADER and primary TEXT as the reader reads them.
struct ReadHead {
    FcsHeader header;
    std::map<std::string, std::string> keywords;
};

ReadHead read_head(const FcsOutLayout& layout) {
    ReadHead read;
    read.header = parse_fcs_header(layout.head.substr(0, fcs_header_size), 0, "out.fcs");
    FcsText text;
    add_text_segment(text,
                     layout.head.substr(read.header.text_begin,
                                        read.header.text_end - read.header.text_begin + 1),
                     read.header.text_begin, "TEXT segment", "out.fcs");
    for_each_keyword(text, [&](const FcsTextEntry& entry) {
        read.keywords.emplace(entry.keyword.name, entry.keyword.value);
    });
    return read;
}

FcsOutText some_keywords() {
    FcsOutText text;
    text.fixed = {{"$PAR", "1"}, {"$TOT", "1"}, {"$P1N", "A"}};
    text.movable = {{"$CYT", "Instrument"}};
    return text;
}

TEST(FcsLayoutTest, DataOffsetsStandInTheHeaderOnlyWhileItCanNameThem) {
    const FcsOutText text = some_keywords();
    // A segment ending at the last byte that the HEADER can name, and one
    // ending a byte past it (its $ENDDATA of nine digits, as near the limit).
    const FcsOutLayout near = lay_out_fcs(text, 90'000'000, "out.fcs");
    const std::uint64_t reach = header_offset_limit - near.data_begin + 1;
    struct Case {
        std::uint64_t data_bytes;
        bool in_header;
    };
    const Case cases[] = {{0, true},          {1000, true},         {reach, true},
                          {reach + 1, false}, {300'000'000, false}, {5'000'000'000ULL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_bytes);
        const FcsOutLayout layout = lay_out_fcs(text, c.data_bytes, "out.fcs");
        const ReadHead read = read_head(layout);
        EXPECT_EQ(layout.data_begin, layout.head.size());
        EXPECT_EQ(layout.data_end + 1, layout.data_begin + c.data_bytes);
        EXPECT_EQ(read.keywords.at("$BEGINDATA"), std::to_string(layout.data_begin));
        EXPECT_EQ(read.keywords.at("$ENDDATA"), std::to_string(layout.data_end));
        EXPECT_EQ(read.header.data_begin, c.in_header ? layout.data_begin : 0);
        EXPECT_EQ(read.header.data_end, c.in_header ? layout.data_end : 0);
        EXPECT_EQ(read.header.text_begin, 58u);
        EXPECT_EQ(read.header.text_end + 1, layout.data_begin);
        EXPECT_EQ(read.keywords.at("$BEGINSTEXT"), "0");
        EXPECT_EQ(read.keywords.at("$CYT"), "Instrument");
        EXPECT_EQ(layout.head.substr(0, 10), "FCS3.1    ");
    }
}

TEST(FcsLayoutTest, TheDelimiterIsOneThatNoKeywordHoldsOrElseDoubled) {
    struct Case {
        const char* label;
        std::string values;
        char delimiter;
    };
    std::string all_but_space;
    for (int c = 1; c < 127; ++c) {
        if (c != ' ') all_but_space.push_back(static_cast<char>(c));
    }
    const Case cases[] = {
        {"plain values", "plain", '/'},
        {"a slash in a value", "G1/2", '|'},
        {"every preferred delimiter", "x/|\\!~^#%&*@;:+=?", '\x01'},
        {"every ASCII character, none first", "x" + all_but_space, '/'},
        {"the same, and a slash in a name", "x" + all_but_space, '|'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FcsOutText text = some_keywords();
        text.movable.push_back({"VALUES", c.values});
        if (c.delimiter == '|') text.movable.push_back({"A/B", "in a name"});
        const bool doubled = c.values.find(c.delimiter) != std::string::npos;
        // Doubled at a value's end too.
        if (doubled) text.movable.push_back({"ENDING", "a value/"});
        const FcsOutLayout layout = lay_out_fcs(text, 0, "out.fcs");
        EXPECT_EQ(layout.delimiter, c.delimiter);
        EXPECT_EQ(layout.head[58], c.delimiter);
        const ReadHead read = read_head(layout);
        EXPECT_EQ(read.keywords.at("VALUES"), c.values);
        if (doubled) {
            EXPECT_EQ(read.keywords.at("ENDING"), "a value/");
        }
        if (c.delimiter == '|') {
            EXPECT_EQ(read.keywords.at("A/B"), "in a name");
        }
        EXPECT_EQ(layout.dropped, 0u);
    }
}

TEST(FcsLayoutTest, MovableKeywordsThatBeginWithEveryDelimiterLeft) {
    // Every character begins some value: the first one that no fixed keyword
    // begins with is the delimiter, and the movable keywords beginning with
    // it are left out.
    FcsOutText text = some_keywords();
    for (int c = 1; c < 127; ++c) {
        if (c == ' ') continue;
        std::string name = "K", value(1, static_cast<char>(c));
        name.append(std::to_string(c));
        value.push_back('v');
        text.movable.push_back({name, value});
    }
    const FcsOutLayout layout = lay_out_fcs(text, 0, "out.fcs");
    EXPECT_EQ(layout.delimiter, '/');
    EXPECT_EQ(layout.dropped, 1u);
    const ReadHead read = read_head(layout);
    EXPECT_EQ(read.keywords.count("K47"), 0u);  // '/'
    EXPECT_EQ(read.keywords.at("K124"), "|v");
}

TEST(FcsLayoutTest, AKeywordThatWouldReadAsPartOfTheValueBeforeIsLeftOut) {
    FcsOutText text = some_keywords();
    text.movable.push_back({"CUSTOM", "$DATE"});   // read as the end of $CYT's value
    text.movable.push_back({"$CUSTOM", "$DATE"});  // a name of the standard's form
    text.movable.push_back({"CUSTOM2", "$DATEX"});
    const FcsOutLayout layout = lay_out_fcs(text, 0, "out.fcs");
    EXPECT_EQ(layout.dropped, 1u);
    const ReadHead read = read_head(layout);
    EXPECT_EQ(read.keywords.count("CUSTOM"), 0u);
    EXPECT_EQ(read.keywords.at("$CYT"), "Instrument");
    EXPECT_EQ(read.keywords.at("$CUSTOM"), "$DATE");
    EXPECT_EQ(read.keywords.at("CUSTOM2"), "$DATEX");
}

TEST(FcsLayoutTest, FixedKeywordsBeyondTheHeadersReachAreReported) {
    FcsOutText text = some_keywords();
    text.fixed.push_back({"$P1S", std::string(500, 'x')});
    try {
        lay_out_fcs(text, 0, "out.fcs", 300);
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("'out.fcs'"), std::string::npos);
        EXPECT_NE(std::string(failure.what()).find("more than an FCS HEADER can name"),
                  std::string::npos);
    }
}

}  // namespace
