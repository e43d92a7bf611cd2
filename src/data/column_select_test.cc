#include "data/column_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_text.h"
#include "run_failure.h"

namespace {

// Column names as a host exports them, in file order.
const std::vector<std::string> names = {
    "EventNumberDP",   // 0
    "FSC-A",           // 1
    "FSC-H",           // 2
    "SSC-A",           // 3
    "DAPI-A",          // 4
    "EdU-A",           // 5
    "pH3 (Ser10)-A",   // 6
    "Width-A",         // 7
    "Width.A",         // 8
    "\xC2\xB5",        // 9: one character, two bytes
    "EdU-AA",          // 10
    "Time",            // 11
};

// One pattern's lookup, its failure thrown as the run would report it.
std::size_t find_first_match(const std::vector<std::string>& column_names,
                             const std::string& pattern) {
    std::optional<std::size_t> index = search_names(column_names, pattern);
    if (!index) throw RunFailure("pattern '" + error_text(pattern) + "': no column name matches");
    return *index;
}

struct MatchCase {
    const char* pattern;
    std::size_t index;
};

TEST(ColumnSelectTest, FirstMatchingNameInFileOrder) {
    const std::vector<MatchCase> cases = {
        {"", 0},                      // empty pattern: the first column
        {"FSC", 1},                   // a stem of several names: the first of them
        {"SSC|FSC", 1},               // alternatives: file order, not pattern order
        {"H$|SSC", 2},
        {"DAPI-A", 4},
        {"DAPI", 4},
        {"^FSC-H$", 2},               // anchored: one exact name
        {"A$", 1},
        {"^E", 0},
        {"EventNumberDP", 0},         // the event numbers are selectable
        {"Width.A", 7},               // the full stop matches the '-' of an earlier name
        {"Width\\.A", 8},
        {"pH3 \\(Ser10\\)-A", 6},     // escaped parentheses are literal
        {"EdU-A+", 5},                // the plus repeats the last character
        {"EdU-AA*", 5},
        {"EdU-AA?$", 5},
        {"U-A{2}", 10},
        {"\\d", 6},
        {"\\s", 6},
        {"^.$", 9},                   // characters, not bytes
        {"^\\w$", 9},                 // word characters include letters beyond ASCII
        {"(?i)time", 11},             // inline flags work as in the common dialect
        {"T(?=ime)", 11},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(find_first_match(names, c.pattern), c.index) << "'" << c.pattern << "'";
    }
}

struct FailureCase {
    std::string pattern;
    std::string message;  // the start of the report
};

TEST(ColumnSelectTest, FailuresNameThePattern) {
    const std::vector<FailureCase> cases = {
        {"pH3 (Ser10)-A", "pattern 'pH3 (Ser10)-A': no column name matches"},
        {"dapi", "pattern 'dapi': no column name matches"},      // case-sensitive
        {"^FSC$", "pattern '^FSC$': no column name matches"},
        {"eventnumberdp", "pattern 'eventnumberdp': no column name matches"},
        {"*A", "pattern '*A': invalid regular expression: "},
        {"+A", "pattern '+A': invalid regular expression: "},
        {"?A", "pattern '?A': invalid regular expression: "},
        {"FL(2", "pattern 'FL(2': invalid regular expression: missing closing parenthesis at "
                 "offset 4"},
        {"FL)2", "pattern 'FL)2': invalid regular expression: "},
        {"\xFF", "pattern '\xFF': invalid regular expression: "},
        {"A\\", "pattern 'A\\': invalid regular expression: "},
        // A line break from the command line does not break the one-line report.
        {"DAPI\nA", "pattern 'DAPI\\nA': no column name matches"},
    };
    for (const FailureCase& c : cases) {
        try {
            find_first_match(names, c.pattern);
            ADD_FAILURE() << "'" << c.pattern << "' matched";
        } catch (const RunFailure& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// A chosen name is kept and reported, so it may be 1,024 bytes at most; a
// longer name that no pattern chooses costs nothing and is passed over.
TEST(ColumnSelectTest, ChosenNamesAreOfABoundedLength) {
    const std::string longest = "A" + std::string(1023, 'a');
    const std::string too_long = "B" + std::string(1024, 'b');
    const std::vector<std::string> header = {"EventNumberDP", std::string(5000, 'y'), longest,
                                             too_long};
    const ColumnSelection chosen = select_columns(header, {"^A"}, "in.csv");
    EXPECT_EQ(chosen.failure, "");
    EXPECT_EQ(chosen.feature_names, std::vector<std::string>{longest});
    const ColumnSelection refused = select_columns(header, {"^A", "^B"}, "in.csv");
    EXPECT_EQ(refused.failure.rfind("pattern '^B': the column it matches (column 4) has a name of "
                                    "more than 1024 bytes",
                                    0),
              0u)
        << refused.failure;
}

TEST(ColumnSelectTest, RunawayBacktrackingIsStopped) {
    const std::vector<std::string> long_name = {std::string(40, 'a') + "b"};
    try {
        find_first_match(long_name, "^(a|aa)+$");
        ADD_FAILURE() << "matched";
    } catch (const RunFailure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("pattern '^(a|aa)+$': matching column name", 0), 0u)
            << e.what();
    }
}

TEST(ColumnSelectTest, EventNumbersAndPatternsInOrder) {
    ColumnSelection s = select_columns(names, {"EdU", "DAPI", "", "DAPI"}, "data.csv");
    EXPECT_EQ(s.failure, "");
    EXPECT_EQ(s.event_num_index, 0u);
    EXPECT_EQ(s.feature_indices, (std::vector<std::size_t>{5, 4, 0, 4}));
}

TEST(ColumnSelectTest, FirstOfRepeatedNamesIsFound) {
    const std::vector<std::string> repeated = {"A", "EventNumberDP", "A", "EventNumberDP", ""};
    ColumnSelection s = select_columns(repeated, {"^A$", "^$"}, "data.csv");
    EXPECT_EQ(s.failure, "");
    EXPECT_EQ(s.event_num_index, 1u);
    EXPECT_EQ(s.feature_indices, (std::vector<std::size_t>{0, 4}));
}

TEST(ColumnSelectTest, FirstFailureInOrder) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> patterns;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {{"eventnumberdp", " EventNumberDP", "EventNumberDP ", "A"}, {"*"},
         "data.csv: no column is named EventNumberDP"},
        {{"EventNumberDP", "A"}, {"A", "*A", "missing"},
         "pattern '*A': invalid regular expression: quantifier does not follow a repeatable "
         "item at offset 0"},
        {{"EventNumberDP", "A"}, {"A", "missing", "*A"}, "pattern 'missing': no column name matches"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select_columns(c.names, c.patterns, "data.csv").failure, c.failure);
    }
}

}  // namespace
