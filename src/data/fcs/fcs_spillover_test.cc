// The file's spillover matrix: which parameters it compensates, under which
// keyword, and the reports of a matrix at fault.
#include "data/fcs/fcs_spillover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fcs_read_helpers.h"

namespace {

using testing_support::channel;
using testing_support::column_of;
using testing_support::failure_of;
using testing_support::fcs_list_mode;
using testing_support::FcsDataSet;
using testing_support::read_sets;
using testing_support::set_keyword;
using testing_support::three_channels;
using testing_support::values_of;
using Events = testing_support::FcsEvents;

TEST(FcsSpilloverTest, CompensatesTheParametersTheMatrixLists) {
    // True values t, spillover S: the instrument sees t S, the reader gives t back.
    const std::vector<std::vector<double>> truth = {{1000, 50, 7}, {20, 3000, 9}, {-5, 400, 11}};
    // Rows are dyes and columns detectors, both in the order A, B: A puts 0.25 of its light into
    // B's detector, B puts 0.125 into A's. The first event, 1000 and 50, is thus stored as 1006.25
    // and 300.
    const double s[2][2] = {{1.0, 0.25}, {0.125, 1.0}};
    Events observed;
    for (const auto& t : truth) {
        observed.push_back(
            {t[0] * s[0][0] + t[1] * s[1][0], t[0] * s[0][1] + t[1] * s[1][1], t[2]});
    }
    // The matrix lists B before A, in another order than the parameters.
    FcsDataSet set =
        fcs_list_mode('D', false, {channel("A", 64), channel("B", 64), channel("C", 64)}, observed);
    // Each pass adds its keyword to a fresh copy of the set, so one spelling is present at a time
    // and none can stand in for another.
    for (const char* keyword : {"$SPILLOVER", "$SPILL", "SPILL"}) {
        FcsDataSet with = set;
        // The same S with rows and columns in the order B, A: row B is 1, 0.125 and row A is 0.25,
        // 1. Ignoring the listed order would swap the two shares.
        with.keywords.emplace_back(keyword, "2,B,A,1,0.125,0.25,1");
        EventData data = read_sets({with}, {"A", "C", "B"});
        for (std::size_t i = 0; i < truth.size(); ++i) {
            EXPECT_NEAR(data.table.params[0].doubles[i], truth[i][0], 1e-9) << keyword << i;
            EXPECT_NEAR(data.table.params[2].doubles[i], truth[i][1], 1e-9) << keyword << i;
        }
        // C is not in the matrix, so it must come back exactly and not just within a tolerance.
        EXPECT_EQ(values_of(data.table.params[1]), column_of(truth, 2)) << keyword;
        // Uncompensated: as stored.
        EventData stored = read_sets({with}, {"A", "C", "B"}, Compensation::none);
        EXPECT_EQ(values_of(stored.table.params[0]), column_of(observed, 0));
        EXPECT_EQ(values_of(stored.table.params[2]), column_of(observed, 1));
    }

    // Integer channels are compensated after $PnE and $PnG, into floating columns.
    FcsDataSet ints =
        fcs_list_mode('I', false, {channel("A", 16), channel("B", 16)}, {{100, 50}, {10, 100}});
    // The gain divides A by 2, so 100 and 10 become 50 and 5. B's two decades from 1 over a range
    // of 100 turn 50 into 10^(2 * 50 / 100) = 10, and 100 into 100.
    set_keyword(ints, "$P1G", "2");
    set_keyword(ints, "$P2E", "2,1");
    set_keyword(ints, "$P2R", "100");
    ints.keywords.emplace_back("$SPILLOVER", "2,A,B,1,0.5,0,1");
    EventData data = read_sets({ints}, {"B", "A"});
    EXPECT_EQ(data.table.params[0].type, ColumnType::floating);
    // B loses half of the scaled A, giving -15 and 97.5; the negative result must be kept, not
    // clipped to 0.
    EXPECT_NEAR(data.table.params[0].doubles[0], 10 - 0.5 * 50, 1e-9);
    EXPECT_NEAR(data.table.params[0].doubles[1], 100 - 0.5 * 5, 1e-9);
    // B's row is 0, 1, so nothing is taken from A.
    EXPECT_EQ(data.table.params[1].doubles, (std::vector<double>{50, 5}));

    // A matrix of no parameters compensates nothing.
    FcsDataSet none = three_channels();
    none.keywords.emplace_back("$SPILLOVER", "0");
    // The column staying integer is the sign that no compensation ran, as compensated integer
    // channels become floating.
    EXPECT_EQ(read_sets({none}, {"A"}).table.params[0].type, ColumnType::integer);
}

TEST(FcsSpilloverTest, MatrixFaultsNameTheKeywordAndTheWayOut) {
    struct Case {
        const char* matrix;
        const char* report;
    };
    // Each report is a part of the message, not the whole. The two singular matrices pass the
    // checks of read_spillover, having the right shape and finite values; for 1,2,0.5,1 the
    // determinant is 1 * 1 - 2 * 0.5 = 0.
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
        // rfind with position 0 can match only at the start, so this tests the report's prefix.
        EXPECT_EQ(report.rfind("data.fcs: keyword $SPILLOVER (byte ", 0), 0u) << report;
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        EXPECT_NE(report.find("; --no-compensation reads the file uncompensated"),
                  std::string::npos)
            << report;
        // With compensation off, the same faulty matrix must not stop the file from being read.
        EXPECT_EQ(failure_of(set, {"A"}, Compensation::none), "") << c.matrix;
    }
    // Names are matched with spaces around them ignored.
    FcsDataSet spaced = three_channels();
    // Neither ' A' nor 'B ' is a $PnN as written, so both are found by the trimmed lookup.
    spaced.keywords.emplace_back("SPILL", "2, A,B ,1,0,0,1");
    EXPECT_EQ(failure_of(spaced), "");

    // A matrix too large to decompose in reasonable time and memory.
    const std::size_t n = fcs_max_spillover_parameters + 1;
    std::string large = std::to_string(n);
    // Adds n names and n * n values, 4,200,450 fields in all, so that the shape is right and the
    // limit is what refuses the matrix. The limit is checked before names are resolved, so it does
    // not matter that they are all '1'.
    for (std::size_t k = 0; k < n + n * n; ++k) large += ",1";
    FcsDataSet wide = three_channels();
    wide.keywords.emplace_back("$SPILLOVER", large);
    const std::string report = failure_of(wide);
    EXPECT_NE(report.find("keyword $SPILLOVER (byte "), std::string::npos) << report;
    EXPECT_NE(report.find("the spillover matrix lists 2049 parameters, more than this reader "
                          "compensates with (2048); --no-compensation reads the file "
                          "uncompensated"),
              std::string::npos)
        << report;
}

TEST(FcsSpilloverTest, ReadWhereTheTextHoldsItWhateverTheDelimiter) {
    // The comma as the TEXT's delimiter too (doubled in the value), and
    // delimiters that a name holds.
    for (char delimiter : {',', '/', '|'}) {
        SCOPED_TRACE(std::string(1, delimiter));
        // The first name holds both '/' and '|', so whichever is the delimiter has to be read back
        // as a single character for the name to match.
        FcsDataSet set = fcs_list_mode('D', false, {channel("A/|", 64), channel("B", 64)},
                                       {{100, 70}, {10, 105}});
        set.delimiter = delimiter;
        set.keywords.emplace_back("$SPILLOVER", "2,B,A/|,1,0,0.5,1");
        EventData data = read_sets({set}, {"A", "B"});
        // A spills half its light into B and gets none back, so A stays as stored, while B becomes
        // 70 - 0.5 * 100 = 20 and 105 - 0.5 * 10 = 100, the same for each delimiter.
        EXPECT_EQ(data.table.params[0].doubles, (std::vector<double>{100, 10}));
        EXPECT_EQ(data.table.params[1].doubles, (std::vector<double>{20, 100}));
    }
}

}  // namespace
