#include "conditioning/preprocess_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "parallel/thread_limit.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

Column floating(std::string name, std::vector<double> values) {
    Column c;
    c.name = std::move(name);
    c.type = ColumnType::floating;
    c.doubles = std::move(values);
    return c;
}

Column integer(std::string name, std::vector<std::int64_t> values) {
    Column c;
    c.name = std::move(name);
    c.type = ColumnType::integer;
    c.integers = std::move(values);
    return c;
}

FeatureTable table_of(std::vector<Column> columns) {
    FeatureTable t;
    t.num_events = columns.empty() ? 0 : column_size(columns.front());
    t.params = std::move(columns);
    return t;
}

ConditionedMatrix condition(const FeatureTable& table) {
    std::ostringstream out;
    return preprocess_data(table, out);
}

std::vector<double> column_of(const ConditionedMatrix& m, std::size_t j) {
    std::vector<double> c;
    for (std::size_t i = 0; i < m.rows; ++i) c.push_back(m.at(i, j));
    return c;
}

// Equal within a few units of rounding; NaN only matches NaN.
void expect_column(const std::vector<double>& actual, const std::vector<double>& expected,
                   double tolerance = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "row " << i << ": " << actual[i];
        } else {
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "row " << i;
        }
    }
}

const double root_1_5 = std::sqrt(1.5);

TEST(PreprocessDataTest, PrintsProgressLineAndKeepsShape) {
    std::ostringstream out;
    const FeatureTable table =
        table_of({floating("DNA", {1, 2, 3}), floating("S", {1, 2, 3}), floating("M", {5, 6, 7})});
    const ConditionedMatrix m = preprocess_data(table, out);
    EXPECT_EQ(out.str(), "\tPreprocessing Data...\n");
    EXPECT_EQ(m.rows, 3u);
    EXPECT_EQ(m.cols, 3u);
    EXPECT_EQ(m.values.size(), 9u);
}

// Standardisation of one column, shown in the first (unlogged) column and, after
// the logarithm, in the second.
struct StandardiseCase {
    const char* what;
    std::vector<double> dna;
    std::vector<double> s;
    std::vector<double> expected_dna;
    std::vector<double> expected_s;
};

// Each case shows as its name in test listings and failure messages.
void PrintTo(const StandardiseCase& c, std::ostream* os) { *os << c.what; }

class StandardiseTest : public ::testing::TestWithParam<StandardiseCase> {};

TEST_P(StandardiseTest, ConditionsColumns) {
    const StandardiseCase& c = GetParam();
    const ConditionedMatrix m = condition(table_of({floating("DNA", c.dna), floating("S", c.s)}));
    expect_column(column_of(m, 0), c.expected_dna);
    expect_column(column_of(m, 1), c.expected_s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardiseTest,
    ::testing::Values(
        // ln 1, ln 10, ln 100 are evenly spaced whatever the base.
        StandardiseCase{"log_spacing",
                        {0, 5, 10},
                        {1, 10, 100},
                        {-root_1_5, 0, root_1_5},
                        {-root_1_5, 0, root_1_5}},
        StandardiseCase{"two_events", {3, 7}, {2, 50}, {-1, 1}, {-1, 1}},
        StandardiseCase{"single_event", {42}, {17}, {0}, {0}},
        StandardiseCase{"constant_columns", {4, 4, 4}, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}},
        // Missing values stay in place and count for nothing: the rest is 1, 10, 100.
        StandardiseCase{"missing_values",
                        {0, nan_value, 5, 10},
                        {1, 10, nan_value, 100},
                        {-root_1_5, nan_value, 0, root_1_5},
                        {-root_1_5, 0, nan_value, root_1_5}},
        // Negative and zero S values are missing there only; the event's DNA
        // value still counts.
        StandardiseCase{"non_positive_s_missing",
                        {1, 2, 3, 4, 5},
                        {1, -3, 10, 0.0, 100},
                        {-std::sqrt(2.0), -std::sqrt(0.5), 0, std::sqrt(0.5), std::sqrt(2.0)},
                        {-root_1_5, nan_value, 0, nan_value, root_1_5}},
        StandardiseCase{"negative_zero_and_minus_infinity_s_missing",
                        {1, 3, 5},
                        {-0.0, 10, -inf},
                        {-std::sqrt(1.5), 0, std::sqrt(1.5)},
                        {nan_value, 0, nan_value}},
        // No S value left: the column passes through as missing.
        StandardiseCase{"all_missing_s", {2, 4}, {-1, 0}, {-1, 1}, {nan_value, nan_value}},
        // Zeros and negatives outside the S-marker are ordinary values.
        StandardiseCase{"zero_in_dna_ordinary",
                        {0, -2, 2},
                        {1, 10, 100},
                        {0, -root_1_5, root_1_5},
                        {-root_1_5, 0, root_1_5}}),
    [](const ::testing::TestParamInfo<StandardiseCase>& case_info) {
        return case_info.param.what;
    });

TEST(PreprocessDataTest, ConstantTestScalesWithEventCount) {
    const double low = 1.0;
    const double high = 1.0 + 2e-12;
    // 10 000 values within rounding noise of each other relative to n: only centred.
    std::vector<double> many;
    for (int i = 0; i < 10000; ++i) many.push_back(i % 2 == 0 ? low : high);
    std::vector<double> s;
    for (int i = 0; i < 10000; ++i) s.push_back(1.0 + i % 3);
    const ConditionedMatrix m =
        condition(table_of({floating("DNA", many), floating("S", s), floating("M", many)}));
    for (std::size_t i = 0; i < m.rows; ++i) {
        ASSERT_LT(std::fabs(m.at(i, 0)), 1e-11) << "row " << i;
        ASSERT_LT(std::fabs(m.at(i, 2)), 1e-11) << "row " << i;
    }
    EXPECT_LT(m.at(0, 0), 0.0);
    EXPECT_GT(m.at(1, 0), 0.0);
    // Logs of 1 and 1 + 2e-12 are near zero, where the same spread is no longer noise.
    const ConditionedMatrix logged = condition(table_of({floating("DNA", s), floating("S", many)}));
    EXPECT_NEAR(logged.at(0, 1), -1.0, 2e-4);
    EXPECT_NEAR(logged.at(1, 1), 1.0, 2e-4);

    // Two such values are a real spread. The mean of 1 and 1 + 2e-12 is rounded by
    // half a unit of 1, which leaves the standardised values off +-1 by about 1e-4.
    const ConditionedMatrix two =
        condition(table_of({floating("DNA", {low, high}), floating("S", {low, high})}));
    expect_column(column_of(two, 0), {-1, 1}, 2e-4);
    expect_column(column_of(two, 1), {-1, 1}, 2e-4);
}

TEST(PreprocessDataTest, MeanZeroColumnIsConstantOnlyWithoutSpread) {
    // Mean exactly zero: the noise term vanishes, any positive variance scales.
    const ConditionedMatrix tiny =
        condition(table_of({floating("DNA", {-1e-100, 1e-100}), floating("S", {1, 2})}));
    expect_column(column_of(tiny, 0), {-1, 1});
    const ConditionedMatrix zeros =
        condition(table_of({floating("DNA", {0.0, -0.0, 0.0}), floating("S", {1, 2, 3})}));
    expect_column(column_of(zeros, 0), {0, 0, 0}, 0);
}

// Magnitudes whose squares overflow or underflow double precision still
// standardise as in exact arithmetic: a real spread is scaled to unit
// variance, and a spread within rounding noise is only centred.
TEST(PreprocessDataTest, ExtremeMagnitudesStandardiseAsInExactArithmetic) {
    const double big = 1e300;
    const double big_next = std::nextafter(big, 2e300);
    const ConditionedMatrix huge = condition(
        table_of({floating("DNA", {1e300, -1, 3}), floating("S", {1, 10, 100}),
                  floating("M", {1e-300, 2e-300, 3e-300}), floating("W", {1.7e308, -1.7e308, 0})}));
    // As good as {1, 0, 0} times 1e300: z-scores sqrt(2) and -1/sqrt(2).
    expect_column(column_of(huge, 0), {std::sqrt(2.0), -std::sqrt(0.5), -std::sqrt(0.5)});
    expect_column(column_of(huge, 2), {-root_1_5, 0, root_1_5});
    expect_column(column_of(huge, 3), {root_1_5, -root_1_5, 0});

    const ConditionedMatrix noise = condition(
        table_of({floating("DNA", {big, big_next, big, big_next}), floating("S", {1, 2, 3, 4}),
                  floating("M", {1e-300, 1e-300, 1e-300, 1e-300})}));
    // Only centred on the rounded mean: the two values stay one unit apart.
    const double ulp = big_next - big;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(std::fabs(noise.at(i, 0)), ulp) << i;
    EXPECT_EQ(noise.at(1, 0) - noise.at(0, 0), ulp);
    expect_column(column_of(noise, 2), {0, 0, 0, 0}, 0);
}

TEST(PreprocessDataTest, OnlySecondParameterIsLogged) {
    const std::vector<double> raw = {1, 10, 100};
    // Evenly spaced raw values standardise to -sqrt(1.5), 0, sqrt(1.5) too, so
    // use a spread that tells raw from logged.
    const std::vector<double> skewed = {1, 10, 1000};
    const ConditionedMatrix m = condition(table_of({floating("A", skewed), floating("B", skewed),
                                                    floating("C", skewed), floating("D", skewed)}));
    const ConditionedMatrix raw_only =
        condition(table_of({floating("A", skewed), floating("B", raw)}));
    const std::vector<double> raw_std = column_of(raw_only, 0);
    // ln: 0, ln 10, 3 ln 10 -> deviations -4/3, -1/3, 5/3 (times ln 10).
    const double s = std::sqrt((16.0 + 1.0 + 25.0) / 27.0);
    const std::vector<double> logged_std = {-4.0 / 3 / s, -1.0 / 3 / s, 5.0 / 3 / s};
    expect_column(column_of(m, 0), raw_std);
    expect_column(column_of(m, 1), logged_std);
    expect_column(column_of(m, 2), raw_std);
    expect_column(column_of(m, 3), raw_std);
}

// Each role's values go through the transform that the table names for it,
// wherever the role stands: the S marker as read, the DNA and the mitosis
// marker as logarithms, and a value without a logarithm missing.
TEST(PreprocessDataTest, EachRoleTakesTheTransformTheTableNames) {
    const std::vector<double> skewed = {1, 10, 1000};
    const std::vector<double> logs = {0, std::log(10.0), std::log(1000.0)};
    FeatureTable table = table_of({floating("A", skewed), floating("B", skewed),
                                   floating("C", {1, -10, 1000}), floating("D", skewed)});
    table.transforms[Role::dna] = log_transform;
    table.transforms[Role::s_marker] = identity_transform;
    table.transforms[Role::mitosis] = log_transform;
    const ConditionedMatrix m = condition(table);
    FeatureTable reference = table_of({floating("x", skewed), floating("y", logs)});
    reference.transforms[Role::s_marker] = identity_transform;
    const ConditionedMatrix as_read = condition(reference);
    expect_column(column_of(m, 0), column_of(as_read, 1));  // the logarithm, standardised
    expect_column(column_of(m, 1), column_of(as_read, 0));  // the values, standardised
    expect_column(column_of(m, 2), {-1, nan_value, 1});     // no logarithm of -10
    expect_column(column_of(m, 3), column_of(as_read, 0));  // past the roles: as read
}

// arcsinh(x / C) has a value for every number: 0 and negative S-marker
// values stay events, standardised with the others; the formula through ln
// and sqrt agrees with the maths library's to within rounding, from tiny to
// huge values of either sign.
TEST(PreprocessDataTest, ArcsinhKeepsZeroAndNegativeValues) {
    const std::vector<double> s_values = {0, 0, -3, 1, 2, 50, 400, -0.0};
    FeatureTable table =
        table_of({floating("DNA", {1, 2, 3, 4, 5, 6, 7, 8}), floating("IdU", s_values)});
    table.transforms[Role::s_marker] = arcsinh_transform(5);
    std::vector<double> scaled;
    for (double x : s_values) scaled.push_back(std::asinh(x / 5));
    FeatureTable reference =
        table_of({floating("x", {1, 2, 3, 4, 5, 6, 7, 8}), floating("y", scaled)});
    reference.transforms[Role::s_marker] = identity_transform;
    const ConditionedMatrix m = condition(table);
    expect_column(column_of(m, 1), column_of(condition(reference), 1));
    for (double x : column_of(m, 1)) EXPECT_FALSE(std::isnan(x));

    for (double y : {0.0, 1e-300, 1e-12, 1e-5, 0.01, 0.0624, 0.0625, 0.1, 0.5, 1.0, 3.0, 1e3, 1e8,
                     1e150, 1e300, std::numeric_limits<double>::max()}) {
        for (double sign : {1.0, -1.0}) {
            SCOPED_TRACE(sign * y);
            const double expected = std::asinh(sign * y);
            EXPECT_NEAR(arcsinh_of(sign * y), expected, 2e-15 * std::fabs(expected));
        }
    }
    EXPECT_TRUE(std::signbit(arcsinh_of(-0.0)));
    EXPECT_EQ(arcsinh_of(inf), inf);
    EXPECT_EQ(arcsinh_of(-inf), -inf);
    EXPECT_TRUE(std::isnan(arcsinh_of(nan_value)));
    // A value that is missing stays missing.
    FeatureTable missing =
        table_of({floating("DNA", {1, 2, 3}), floating("IdU", {0, nan_value, 1})});
    missing.transforms[Role::s_marker] = arcsinh_transform(150);
    EXPECT_TRUE(std::isnan(condition(missing).at(1, 1)));
}

// The doublet gate's events are missing in every column, and the others are
// standardised as if the doublets had never been read.
TEST(PreprocessDataTest, DoubletRowsAreMissingWhole) {
    FeatureTable table =
        table_of({floating("DNA", {1, 2, 3, 40, 5}), floating("EdU", {10, 20, 30, 400, 50})});
    table.doublet = {0, 0, 0, 1, 0};
    FeatureTable without =
        table_of({floating("DNA", {1, 2, 3, 5}), floating("EdU", {10, 20, 30, 50})});
    const ConditionedMatrix m = condition(table);
    const ConditionedMatrix reference = condition(without);
    for (std::size_t j = 0; j < 2; ++j) {
        std::vector<double> kept = column_of(m, j);
        EXPECT_TRUE(std::isnan(kept[3]));
        kept.erase(kept.begin() + 3);
        expect_column(kept, column_of(reference, j), 0.0);
    }
    // With equal events folded, an event that the gate marked never shares a
    // row with an equal event it kept: every event's row is its row above.
    FeatureTable repeated = table_of(
        {floating("DNA", {1, 2, 3, 2, 1, 2, 3}), floating("EdU", {10, 20, 30, 20, 10, 20, 30})});
    repeated.doublet = {0, 1, 0, 0, 1, 1, 0};
    const ConditionedMatrix every = condition(repeated);
    std::ostringstream out;
    const ConditionedEvents folded = condition_events(repeated, out);
    ASSERT_FALSE(folded.row_of_event.empty());
    EXPECT_EQ(folded.matrix.rows, 5u);  // (1,10), (2,20) marked, (3,30), (2,20), (1,10) marked
    for (std::size_t i = 0; i < 7; ++i) {
        for (std::size_t j = 0; j < 2; ++j) {
            const double a = folded.matrix.at(folded.row_of_event[i], j);
            const double b = every.at(i, j);
            EXPECT_TRUE(std::isnan(a) ? std::isnan(b) : a == b) << i << ", " << j;
        }
        EXPECT_EQ(std::isnan(every.at(i, 0)), repeated.doublet[i] == 1) << i;
    }
}

TEST(PreprocessDataTest, ColumnSelectedTwiceIsRawFirstAndLoggedSecond) {
    const Column same = floating("FL1-A", {1, 10, 1000});
    const ConditionedMatrix twice = condition(table_of({same, same}));
    const ConditionedMatrix reference =
        condition(table_of({floating("x", {1, 10, 1000}), floating("y", {1, 10, 1000})}));
    EXPECT_EQ(twice.values, reference.values);
    EXPECT_NE(twice.at(0, 0), twice.at(0, 1));
}

TEST(PreprocessDataTest, IntegerColumnsMatchTheSameValuesAsDoubles) {
    const std::vector<std::int64_t> dna = {100, 250, 0, 900, 100};
    const std::vector<std::int64_t> s = {5, 0, 80, 1, -7};
    const std::vector<std::int64_t> mit = {0, 3, 3, 9, 1};
    auto as_doubles = [](const std::vector<std::int64_t>& v) {
        return std::vector<double>(v.begin(), v.end());
    };
    const ConditionedMatrix from_ints =
        condition(table_of({integer("DNA", dna), integer("S", s), integer("M", mit)}));
    const ConditionedMatrix from_doubles =
        condition(table_of({floating("DNA", as_doubles(dna)), floating("S", as_doubles(s)),
                            floating("M", as_doubles(mit))}));
    ASSERT_EQ(from_ints.values.size(), from_doubles.values.size());
    for (std::size_t k = 0; k < from_ints.values.size(); ++k) {
        const double a = from_ints.values[k];
        const double b = from_doubles.values[k];
        EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << "cell " << k;
    }
    // S zero and negative are missing in the integer column too.
    EXPECT_TRUE(std::isnan(from_ints.at(1, 1)));
    EXPECT_TRUE(std::isnan(from_ints.at(4, 1)));
}

TEST(PreprocessDataTest, LeavesTheTableUnchanged) {
    const FeatureTable table = table_of({integer("DNA", {1, 2, 3}), floating("S", {0.0, -1, 10}),
                                         floating("M", {nan_value, 4, 5})});
    FeatureTable copy = table;
    condition(copy);
    ASSERT_EQ(copy.params.size(), 3u);
    EXPECT_EQ(copy.num_events, table.num_events);
    EXPECT_EQ(copy.params[0].integers, table.params[0].integers);
    EXPECT_EQ(copy.params[1].doubles, table.params[1].doubles);
    EXPECT_TRUE(std::signbit(copy.params[1].doubles[0]) == false);
    EXPECT_TRUE(std::isnan(copy.params[2].doubles[0]));
    EXPECT_EQ(copy.params[2].doubles[1], 4.0);
    EXPECT_TRUE(copy.labels.empty());
    EXPECT_TRUE(copy.phase.empty());
}

// Each failure, with the parts its report must name.
struct FailureCase {
    const char* what;
    FeatureTable table;
    std::vector<std::string> report_names;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

Column text_column(std::string name, std::size_t line, std::string value, std::size_t n) {
    Column c;
    c.name = std::move(name);
    c.type = ColumnType::text;
    c.texts.assign(n, std::nullopt);
    c.first_text_line = line;
    c.first_text_value = std::move(value);
    return c;
}

FeatureTable empty_table(std::vector<Column> columns) {
    FeatureTable t = table_of(std::move(columns));
    t.num_events = 0;
    return t;
}

class PreprocessFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PreprocessFailureTest, EndsTheRunNamingTheFault) {
    const FailureCase& c = GetParam();
    std::ostringstream out;
    try {
        preprocess_data(c.table, out);
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        const std::string report = failure.what();
        for (const std::string& name : c.report_names) {
            EXPECT_NE(report.find(name), std::string::npos) << report << " lacks " << name;
        }
        // Folding equal events first fails alike.
        std::ostringstream folded_out;
        try {
            condition_events(c.table, folded_out);
            ADD_FAILURE() << "no failure when folding";
        } catch (const RunFailure& folded) {
            EXPECT_EQ(std::string(folded.what()), report);
        }
        EXPECT_EQ(folded_out.str(), "\tPreprocessing Data...\n");
    }
    EXPECT_EQ(out.str(), "\tPreprocessing Data...\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreprocessFailureTest,
    ::testing::Values(
        FailureCase{"no_parameters", table_of({}), {"two", "0"}},
        FailureCase{"one_parameter", table_of({floating("DNA", {1, 2})}), {"two", "1"}},
        // The parameter count is checked before text.
        FailureCase{"one_text_parameter",
                    table_of({text_column("DNA", 3, "abc", 2)}),
                    {"two", "1"}},
        FailureCase{"text_column",
                    table_of({floating("DNA", {1, 2}), text_column("FL2-A", 7, "n/a?", 2)}),
                    {"\"FL2-A\"", "parameter 2", "line 7", "\"n/a?\""}},
        FailureCase{"first_text_column_reported",
                    table_of({floating("DNA", {1, 2}), floating("S", {1, inf}),
                              text_column("Mit", 4, "x", 2), text_column("Other", 2, "y", 2)}),
                    {"\"Mit\"", "parameter 3", "line 4", "\"x\""}},
        // A quoted cell with a line break, or a NUL byte, is reported on one line.
        FailureCase{"text_with_line_break",
                    table_of({floating("DNA", {1, 2}),
                              text_column("S\n2", 5, std::string("7\n8\0", 4), 2)}),
                    {"\"S\\n2\"", "line 5", "\"7\\n8\\0\""}},
        // Text comes before the event count.
        FailureCase{"text_in_empty_table",
                    empty_table({floating("DNA", {}), text_column("S", 2, "q", 0)}),
                    {"\"S\"", "line 2"}},
        FailureCase{"no_events",
                    empty_table({floating("DNA", {}), floating("S", {})}),
                    {"no events"}},
        FailureCase{"positive_infinity_in_s",
                    table_of({floating("DNA", {1, 2, 3}), floating("FL2-A", {1, inf, inf})}),
                    {"\"FL2-A\"", "parameter 2", "positive infinity", "event 2"}},
        FailureCase{"infinity_in_dna",
                    table_of({floating("FL1-A", {1, 2, -inf}), floating("S", {1, 2, 3})}),
                    {"\"FL1-A\"", "parameter 1", "negative infinity", "event 3"}},
        FailureCase{"infinity_in_mitosis",
                    table_of({floating("DNA", {1, 2, 3}), floating("S", {1, 2, 3}),
                              floating("H3P", {inf, 2, 3})}),
                    {"\"H3P\"", "parameter 3", "positive infinity", "event 1"}},
        // Repeated events: the first infinity is still the first event's.
        FailureCase{"infinity_in_repeated_events",
                    table_of({integer("DNA", {1, 2, 1, 2, 1}), floating("S", {5, inf, 5, inf, 5}),
                              floating("M", {3, 3, 3, 3, -inf})}),
                    {"\"S\"", "parameter 2", "positive infinity", "event 2 of"}},
        FailureCase{"infinity_in_fourth",
                    table_of({floating("DNA", {1, 2}), floating("S", {1, 2}), floating("M", {1, 2}),
                              floating("Extra", {3, -inf})}),
                    {"\"Extra\"", "parameter 4", "event 2"}}),
    [](const ::testing::TestParamInfo<FailureCase>& case_info) { return case_info.param.what; });

// Many blocks of rows, conditioned on one thread and on several: the same
// matrix to the bit, and the same first infinity reported.
TEST(PreprocessDataTest, SameMatrixAndReportOnEveryThreadCount) {
    const std::size_t n = 70001;
    std::vector<std::int64_t> dna(n);
    std::vector<double> s_marker(n), mitosis(n);
    std::uint64_t x = 7;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const auto r = static_cast<double>(x >> 11) * 0x1p-53;
        dna[i] = static_cast<std::int64_t>(40000 + r * 60000);
        s_marker[i] = i % 97 == 0 ? -3.0 : (i % 101 == 0 ? nan_value : 10.0 + r * 5000.0);
        mitosis[i] = r * 1e-3 + 1e6;
    }
    const FeatureTable table = table_of({integer("DNA", dna), floating("S", s_marker),
                                         floating("M", mitosis), integer("DNA", dna)});
    auto condition = [](std::size_t threads, const FeatureTable& t) {
        return with_thread_limit(threads, [&] {
            std::ostringstream out;
            return preprocess_data(t, out);
        });
    };
    const ConditionedMatrix one = condition(1, table);
    for (std::size_t threads : {2u, 3u, 8u}) {
        const ConditionedMatrix many = condition(threads, table);
        EXPECT_EQ(testing_support::bits_of(many.values), testing_support::bits_of(one.values))
            << threads << " threads";
    }

    // Infinities in two columns and several blocks: the first column's first.
    FeatureTable infinite = table;
    infinite.params[2].doubles[60000] = -inf;
    infinite.params[2].doubles[50000] = inf;
    infinite.params[1].doubles[65000] = inf;
    for (std::size_t threads : {1u, 2u, 3u, 8u}) {
        try {
            condition(threads, infinite);
            ADD_FAILURE() << "no failure on " << threads << " threads";
        } catch (const RunFailure& e) {
            EXPECT_EQ(std::string(e.what()),
                      "parameter column \"S\" (selected parameter 2) holds positive infinity, "
                      "first at event 65001 of the input (row 65000)")
                << threads << " threads";
        }
    }
}

// Equal events folded before the matrix is made: each distinct row, in the
// order of its first event, is to the bit the row that every one of its
// events has in the matrix of all events (statistics over every event, -0.0
// apart from 0.0, NaN and values at or below zero in the S column, integers
// beyond 2^53, magnitudes that are rescaled), on one thread and on several;
// without repeated events it is that matrix.
TEST(PreprocessDataTest, FoldedRowsAreTheRowsOfTheirEvents) {
    std::mt19937_64 rng(31);
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = round == 0 ? 40000 : 1 + rng() % 3000;
        const int levels = 1 + static_cast<int>(rng() % (round % 5 == 4 ? 100000 : 6));
        std::vector<std::int64_t> dna(n);
        std::vector<double> s_marker(n), mitosis(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto level = static_cast<std::int64_t>(rng() % static_cast<unsigned>(levels));
            dna[i] = round % 7 == 3 ? (std::int64_t{1} << 60) + level : 100 + level * 37;
            const int pick = static_cast<int>(rng() % 10);
            s_marker[i] = pick == 0   ? nan_value
                          : pick == 1 ? -0.0
                          : pick == 2 ? 0.0
                          : pick == 3 ? -2.0
                                      : static_cast<double>(level % 4 + 1) * 1.5;
            mitosis[i] = round % 6 == 5
                             ? std::ldexp(static_cast<double>(level % 3), 700)
                             : (level % 2 == 0 ? -0.0 : 0.0) + static_cast<double>(level % 3);
        }
        const FeatureTable table =
            table_of({integer("DNA", dna), floating("S", s_marker), floating("M", mitosis)});
        SCOPED_TRACE("round " + std::to_string(round));
        const ConditionedMatrix all = condition(table);
        for (std::size_t threads : {1u, 3u}) {
            const ConditionedEvents folded = with_thread_limit(threads, [&] {
                std::ostringstream out;
                return condition_events(table, out);
            });
            EXPECT_EQ(folded.events, n);
            if (folded.row_of_event.empty()) {
                EXPECT_EQ(testing_support::bits_of(folded.matrix.values),
                          testing_support::bits_of(all.values));
                continue;
            }
            ASSERT_EQ(folded.row_of_event.size(), n);
            ASSERT_EQ(folded.weight.size(), folded.matrix.rows);
            std::vector<std::uint32_t> count(folded.matrix.rows, 0);
            std::uint32_t next_row = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t row = folded.row_of_event[i];
                ASSERT_LE(row, next_row) << "rows are numbered by their first event";
                if (row == next_row) ++next_row;
                ++count[row];
                for (std::size_t j = 0; j < 3; ++j) {
                    ASSERT_EQ(testing_support::bits_of({folded.matrix.at(row, j)}),
                              testing_support::bits_of({all.at(i, j)}))
                        << "event " << i << ", parameter " << j;
                }
            }
            EXPECT_EQ(next_row, folded.matrix.rows);
            EXPECT_EQ(count, folded.weight);
        }
    }
}

}  // namespace
