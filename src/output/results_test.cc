#include "output/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

constexpr double missing = std::numeric_limits<double>::quiet_NaN();
constexpr std::optional<Phase> no_phase = std::nullopt;

Column integer_numbers(std::vector<std::int64_t> values) {
    Column c;
    c.name = "EventNumberDP";
    c.type = ColumnType::integer;
    c.integers = std::move(values);
    return c;
}

Column double_numbers(std::vector<double> values) {
    Column c;
    c.name = "EventNumberDP";
    c.type = ColumnType::floating;
    c.doubles = std::move(values);
    return c;
}

Column text_numbers(std::vector<std::optional<std::string>> values) {
    Column c;
    c.name = "EventNumberDP";
    c.type = ColumnType::text;
    c.texts = std::move(values);
    return c;
}

// Event numbers 1..n for the given phases.
Column counting_numbers(std::size_t events) {
    std::vector<std::int64_t> values(events);
    for (std::size_t i = 0; i < events; ++i) values[i] = static_cast<std::int64_t>(i + 1);
    return integer_numbers(std::move(values));
}

// A table as phase assignment leaves it, taken through the result columns.
FeatureTable result_table(std::vector<std::optional<Phase>> phases, const Column& numbers,
                          const std::string& derived_param = "Vantile Population_7") {
    FeatureTable table;
    table.num_events = phases.size();
    table.phase = std::move(phases);
    add_derived_column(table, derived_param);
    add_event_numbers(table, numbers);
    return table;
}

struct Written {
    std::string csv;
    std::string populations;
};

Written write_both(const FeatureTable& table) {
    TempDir dir;
    write_output_csv(table, dir.file("out.csv"));
    write_population_list(table, dir.file("pop.csv"));
    return {read_file(dir.file("out.csv")), read_file(dir.file("pop.csv"))};
}

std::string phase_count_of(const FeatureTable& table) {
    std::ostringstream out;
    print_phase_count(table, out);
    return out.str();
}

TEST(ResultsTest, EveryPhaseGetsItsGateNumberOrItsName) {
    struct Case {
        Phase phase;
        DerivedValue value;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {Phase::g1, 1000},
        {Phase::g2m, 2000},
        {Phase::s, 3000},
        {Phase::other, 5000},
        {Phase::outliers, 6000},
        {Phase::g2, 7000},
        {Phase::m, 8000},
        {Phase::g1_2, "G1/2"sv},
        {Phase::s_early, "S-early"sv},
        {Phase::s_late, "S-late"sv},
    };
    std::vector<std::optional<Phase>> phases;
    for (const Case& c : cases) phases.push_back(c.phase);
    phases.push_back(no_phase);
    FeatureTable table = result_table(phases, counting_numbers(phases.size()));

    EXPECT_EQ(table.derived_name, "Vantile Population_7");
    ASSERT_EQ(table.derived.size(), phases.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(table.derived[i], cases[i].value) << phase_name(cases[i].phase);
        EXPECT_NE(table.derived[i], DerivedValue{4000});
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(table.derived.back()));
}

TEST(ResultsTest, AllOutliers) {
    FeatureTable table = result_table({Phase::outliers, Phase::outliers, Phase::outliers},
                                      integer_numbers({10, 11, 12}));
    Written files = write_both(table);
    EXPECT_EQ(files.csv, "EventNumberDP,Vantile Population_7\n10,6000\n11,6000\n12,6000\n");
    EXPECT_EQ(files.populations, "Outliers\n");
    EXPECT_EQ(phase_count_of(table), "Outliers\t3\n");
}

TEST(ResultsTest, TextAndGateNumbersSideBySide) {
    FeatureTable table = result_table({Phase::g1_2, Phase::s, Phase::g1_2}, counting_numbers(3));
    Written files = write_both(table);
    EXPECT_EQ(files.csv, "EventNumberDP,Vantile Population_7\n1,G1/2\n2,3000\n3,G1/2\n");
    EXPECT_EQ(files.populations, "G1/2\nS\n");
}

TEST(ResultsTest, SeveralSPhasesAndOther) {
    FeatureTable table =
        result_table({Phase::s_late, Phase::g1, Phase::s_early, Phase::other, Phase::outliers},
                     counting_numbers(5));
    Written files = write_both(table);
    EXPECT_EQ(files.csv,
              "EventNumberDP,Vantile Population_7\n1,S-late\n2,1000\n3,S-early\n4,5000\n5,6000\n");
    EXPECT_EQ(files.populations, "G1\nOther\nOutliers\nS-early\nS-late\n");
}

TEST(ResultsTest, PopulationListInCodePointOrder) {
    FeatureTable table =
        result_table({Phase::s_late, Phase::s_early, Phase::s, Phase::outliers, Phase::other,
                      Phase::m, Phase::g2m, Phase::g2, Phase::g1_2, Phase::g1},
                     counting_numbers(10));
    Written files = write_both(table);
    EXPECT_EQ(files.populations, "G1\nG1/2\nG2\nG2M\nM\nOther\nOutliers\nS\nS-early\nS-late\n");
}

TEST(ResultsTest, EventNumbersKeepTheirColumnType) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Column numbers;
        const char* lines;
    };
    const Case cases[] = {
        {"integers", integer_numbers({7, -3, 0}), "7,1000\n-3,1000\n0,1000\n"},
        {"whole doubles, one missing", double_numbers({1.0, 2.0, missing}),
         "1.0,1000\n2.0,1000\n,1000\n"},
        {"other doubles", double_numbers({0.5, 1e16, -inf}), "0.5,1000\n1e+16,1000\n-inf,1000\n"},
        {"text", text_numbers({"007", std::nullopt, "a,\"b\""}),
         "007,1000\n,1000\n\"a,\"\"b\"\"\",1000\n"},
    };
    for (const Case& c : cases) {
        FeatureTable table = result_table({Phase::g1, Phase::g1, Phase::g1}, c.numbers);
        EXPECT_EQ(write_both(table).csv,
                  std::string("EventNumberDP,Vantile Population_7\n") + c.lines)
            << c.name;
    }
}

TEST(ResultsTest, DerivedNameWithCommaAndQuoteIsQuoted) {
    FeatureTable table =
        result_table({Phase::g1, Phase::s}, counting_numbers(2), "Vantile Population_1,\"x\"");
    EXPECT_EQ(write_both(table).csv,
              "EventNumberDP,\"Vantile Population_1,\"\"x\"\"\"\n1,1000\n2,3000\n");
}

TEST(ResultsTest, EventsWithoutPhase) {
    FeatureTable table = result_table({no_phase, Phase::g1, no_phase, Phase::outliers},
                                      double_numbers({1.0, 2.0, 3.0, 4.0}));
    Written files = write_both(table);
    EXPECT_EQ(files.csv, "EventNumberDP,Vantile Population_7\n1.0,\n2.0,1000\n3.0,\n4.0,6000\n");
    EXPECT_EQ(files.populations, "G1\nOutliers\n");
    EXPECT_EQ(phase_count_of(table), "G1\t1\nOutliers\t1\n");

    FeatureTable unnamed = result_table({no_phase, no_phase}, counting_numbers(2));
    files = write_both(unnamed);
    EXPECT_EQ(files.csv, "EventNumberDP,Vantile Population_7\n1,\n2,\n");
    EXPECT_EQ(files.populations, "");
    EXPECT_EQ(phase_count_of(unnamed), "");
}

TEST(ResultsTest, PhaseCountLargestFirstThenByName) {
    FeatureTable table =
        result_table({Phase::s_early, Phase::outliers, Phase::g1, Phase::s, Phase::g1, Phase::other,
                      Phase::g1, Phase::s_early, Phase::s, Phase::other, Phase::outliers, no_phase},
                     counting_numbers(12));
    // G1 3, then the pairs by code point: Other < Outliers < S < S-early.
    EXPECT_EQ(phase_count_of(table), "G1\t3\nOther\t2\nOutliers\t2\nS\t2\nS-early\t2\n");
}

TEST(ResultsTest, NoEvents) {
    FeatureTable table = result_table({}, counting_numbers(0));
    Written files = write_both(table);
    EXPECT_EQ(files.csv, "EventNumberDP,Vantile Population_7\n");
    EXPECT_EQ(files.populations, "");
}

TEST(ResultsTest, SamePathForBothFilesKeepsThePopulationList) {
    TempDir dir;
    FeatureTable table = result_table({Phase::g1, Phase::outliers}, counting_numbers(2));
    write_output_csv(table, dir.file("both.csv"));
    write_population_list(table, dir.file("both.csv"));
    EXPECT_EQ(read_file(dir.file("both.csv")), "G1\nOutliers\n");
}

TEST(ResultsTest, ExistingFilesAreReplaced) {
    TempDir dir;
    write_file(dir.file("out.csv"), std::string(5000, 'x'));
    write_file(dir.file("pop.csv"), "G2M\nM\nS\n");
    FeatureTable table = result_table({Phase::g1}, counting_numbers(1));
    write_output_csv(table, dir.file("out.csv"));
    write_population_list(table, dir.file("pop.csv"));
    EXPECT_EQ(read_file(dir.file("out.csv")), "EventNumberDP,Vantile Population_7\n1,1000\n");
    EXPECT_EQ(read_file(dir.file("pop.csv")), "G1\n");
}

TEST(ResultsTest, UnwritableFilesEndTheRun) {
    TempDir dir;
    FeatureTable table = result_table({Phase::g1}, counting_numbers(1));
    std::string missing_folder = dir.file("nowhere/out.csv");
    try {
        write_output_csv(table, missing_folder);
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find(missing_folder), std::string::npos);
    }
    EXPECT_THROW(write_population_list(table, dir.path.string()), RunFailure);
}

TEST(ResultsTest, EventNumbersThatDoNotMatchTheEventsFail) {
    TempDir dir;
    FeatureTable table = result_table({Phase::g1, Phase::g1}, counting_numbers(3));
    EXPECT_THROW(write_output_csv(table, dir.file("out.csv")), RunFailure);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
}

}  // namespace
