#include "data/column_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_text.h"
#include "cli/selected_params.h"
#include "run_failure.h"

namespace {

// Column names as a host exports them, in file order.
const std::vector<std::string> names = {
    "EventNumberDP",  // 0
    "FSC-A",          // 1
    "FSC-H",          // 2
    "SSC-A",          // 3
    "DAPI-A",         // 4
    "EdU-A",          // 5
    "pH3 (Ser10)-A",  // 6
    "Width-A",        // 7
    "Width.A",        // 8
    "\xC2\xB5",       // 9: one character, two bytes
    "EdU-AA",         // 10
    "Time",           // 11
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
        {"", 0},         // empty pattern: the first column
        {"FSC", 1},      // a stem of several names: the first of them
        {"SSC|FSC", 1},  // alternatives: file order, not pattern order
        {"H$|SSC", 2},
        {"DAPI-A", 4},
        {"DAPI", 4},
        {"^FSC-H$", 2},  // anchored: one exact name
        {"A$", 1},
        {"^E", 0},
        {"EventNumberDP", 0},  // the event numbers are selectable
        {"Width.A", 7},        // the full stop matches the '-' of an earlier name
        {"Width\\.A", 8},
        {"pH3 \\(Ser10\\)-A", 6},  // escaped parentheses are literal
        {"EdU-A+", 5},             // the plus repeats the last character
        {"EdU-AA*", 5},
        {"EdU-AA?$", 5},
        {"U-A{2}", 10},
        {"\\d", 6},
        {"\\s", 6},
        {"^.$", 9},        // characters, not bytes
        {"^\\w$", 9},      // word characters include letters beyond ASCII
        {"(?i)time", 11},  // inline flags work as in the common dialect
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
        {"dapi", "pattern 'dapi': no column name matches"},  // case-sensitive
        {"^FSC$", "pattern '^FSC$': no column name matches"},
        {"eventnumberdp", "pattern 'eventnumberdp': no column name matches"},
        {"*A", "pattern '*A': invalid regular expression: "},
        {"+A", "pattern '+A': invalid regular expression: "},
        {"?A", "pattern '?A': invalid regular expression: "},
        {"FL(2",
         "pattern 'FL(2': invalid regular expression: missing closing parenthesis at "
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
    // (Built by append: g++ 12 warns falsely about "literal" + std::string.)
    const std::string longest = std::string("A").append(1023, 'a');
    const std::string too_long = std::string("B").append(1024, 'b');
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
        {{"eventnumberdp", " EventNumberDP", "EventNumberDP ", "A"},
         {"*"},
         "data.csv: no column is named EventNumberDP"},
        {{"EventNumberDP", "A"},
         {"A", "*A", "missing"},
         "pattern '*A': invalid regular expression: quantifier does not follow a repeatable "
         "item at offset 0"},
        {{"EventNumberDP", "A"},
         {"A", "missing", "*A"},
         "pattern 'missing' matches no column; the 2 columns are 'EventNumberDP', 'A'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select_columns(c.names, c.patterns, "data.csv").failure, c.failure);
    }
}

}  // namespace

// A pattern that matches no column: the report says what the names suggest
// went wrong, then lists the names.
TEST(ColumnSelectTest, AMissNamesTheLikelyMistake) {
    const std::vector<std::string> header = {"EventNumberDP", "FSC-A",         "DAPI-A",
                                             "EdU-A",         "pH3 (Ser10)-A", "BL1-A [DAPI]",
                                             "CD3+ count",    "Ki67, FITC"};
    const std::string columns =
        "; the 8 columns are 'EventNumberDP', 'FSC-A', 'DAPI-A', 'EdU-A', 'pH3 (Ser10)-A', "
        "'BL1-A [DAPI]', 'CD3+ count', 'Ki67, FITC'";
    struct Case {
        std::string pattern;
        std::string report;  // before the list of columns
    };
    const std::vector<Case> cases = {
        {"dapi-a", "pattern 'dapi-a' matches no column; 'DAPI-A' would match ignoring case"},
        {"^edu", "pattern '^edu' matches no column; 'EdU-A' would match ignoring case"},
        {"pH3 (Ser10)-A",
         "pattern 'pH3 (Ser10)-A' matches no column; taken literally it is part of "
         "'pH3 (Ser10)-A', but ( ) are regular-expression characters: write "
         "'pH3 \\(Ser10\\)-A'"},
        // Literally, ignoring case: the suggestion takes the name's own case.
        {"ph3 (ser10)",
         "pattern 'ph3 (ser10)' matches no column; taken literally and ignoring case it is part "
         "of 'pH3 (Ser10)-A', but ( ) are regular-expression characters: write "
         "'pH3 \\(Ser10\\)'"},
        {"CD3+ count",
         "pattern 'CD3+ count' matches no column; taken literally it is part of 'CD3+ count', "
         "but + is a regular-expression character: write 'CD3\\+ count'"},
        // "[BL1-A [DAPI], ...]" reaches the search without its inner brackets.
        {"BL1-A DAPI",
         "pattern 'BL1-A DAPI' matches no column; 'BL1-A [DAPI]' would match but for its square "
         "brackets, which the --selectedParams list cannot hold: write them as \\x5B and \\x5D "
         "('BL1-A \\x5BDAPI\\x5D')"},
        {"DAPI-A,EdU-A,pH3",
         "pattern 'DAPI-A,EdU-A,pH3' matches no column; it holds a comma: patterns are "
         "separated by a comma and one space ('DAPI-A, EdU-A, pH3')"},
        {"DAPI-A ,EdU-A",
         "pattern 'DAPI-A ,EdU-A' matches no column; it holds a comma: patterns are separated "
         "by a comma and one space ('DAPI-A, EdU-A')"},
        {"EdU-A,",
         "pattern 'EdU-A,' matches no column; it holds a comma: patterns are separated by a "
         "comma and one space"},
        {" EdU-A",
         "pattern ' EdU-A' matches no column; it begins with a space: patterns are separated "
         "by a comma and one space"},
        {"DAPI-A ",
         "pattern 'DAPI-A ' matches no column; it ends with a space: patterns are separated by "
         "a comma and one space"},
        {"^FSC$", "pattern '^FSC$' matches no column"},
        {"Ki67,FITC",
         "pattern 'Ki67,FITC' matches no column; it holds a comma: patterns are separated by a "
         "comma and one space ('Ki67, FITC')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select_columns(header, {"FSC", c.pattern}, "data.csv").failure,
                  c.report + columns);
    }
}

// An invalid expression gets the hints the names give (not the list).
TEST(ColumnSelectTest, AnInvalidPatternNamesTheLikelyMistake) {
    const std::vector<std::string> header = {"EventNumberDP", "BL1-A [DAPI]", "pH3 (S10"};
    struct Case {
        std::string pattern;
        std::string report;
    };
    const std::vector<Case> cases = {
        // Written "BL1-A \[DAPI\]": the brackets go, the backslashes stay.
        {"BL1-A \\DAPI\\",
         "pattern 'BL1-A \\DAPI\\': invalid regular expression: \\ at end of pattern at offset "
         "12; 'BL1-A [DAPI]' would match but for its square brackets, which the "
         "--selectedParams list cannot hold: write them as \\x5B and \\x5D "
         "('BL1-A \\x5BDAPI\\x5D')"},
        {"pH3 (S10",
         "pattern 'pH3 (S10': invalid regular expression: missing closing parenthesis at offset "
         "8; taken literally it is part of 'pH3 (S10', but ( is a regular-expression character: "
         "write 'pH3 \\(S10'"},
        {"*A",
         "pattern '*A': invalid regular expression: quantifier does not follow a repeatable "
         "item at offset 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select_columns(header, {c.pattern}, "data.csv").failure, c.report);
        try {
            search_names(header, c.pattern);
            ADD_FAILURE() << c.pattern;
        } catch (const RunFailure& e) {
            EXPECT_EQ(std::string(e.what()), c.report);
        }
    }
}

// A header of hundreds of columns lists the first few, each cut short, and
// counts the rest; the report stays one line.
TEST(ColumnSelectTest, AMissListsTheFirstNamesOfAWideHeader) {
    std::vector<std::string> header = {"EventNumberDP"};
    for (int k = 1; k <= 300; ++k) header.push_back("FL" + std::to_string(k) + "-A");
    header[2] = std::string(100, 'x') + "\n";
    const std::string failure = select_columns(header, {"DAPI"}, "data.csv").failure;
    std::string expected =
        "pattern 'DAPI' matches no column; the 301 columns are 'EventNumberDP', "
        "'FL1-A', '" +
        std::string(listed_name_bytes, 'x') + "...'";
    for (int k = 3; k < static_cast<int>(listed_names_limit); ++k) {
        expected += ", 'FL" + std::to_string(k) + "-A'";
    }
    expected += " and " + std::to_string(301 - listed_names_limit) + " more";
    EXPECT_EQ(failure, expected);
    EXPECT_EQ(failure.find('\n'), std::string::npos);
}

// What the reports suggest writing matches the name it was made from, and
// the selection list hands it on as one pattern.
TEST(ColumnSelectTest, LiteralPatternsMatchTheirTextAndSurviveTheList) {
    const std::vector<std::string> texts = {
        "pH3 (Ser10)-A", "[FITC-A]", "CD3+ CD4+",  "a.b*c?d", "x|y", "^$",
        "{2}",           "a\\b",     "Ki67, FITC", "a,b",     "]]",  "\xC2\xB5m [x]"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string pattern = literal_pattern(text);
        EXPECT_EQ(split_selected_params("[" + pattern + "]"), std::vector<std::string>{pattern});
        EXPECT_EQ(search_names({"other", "x" + text + "x"}, pattern),
                  std::optional<std::size_t>(1));
    }
}
