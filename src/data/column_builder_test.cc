#include "data/column_builder.h"

#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::bits_of;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();


Column build(const std::vector<std::string>& cells, bool keep_texts = false) {
    ColumnBuilder b;
    b.keep_texts = keep_texts;
    std::size_t line = 2;
    for (const std::string& c : cells) add_cell(b, c, line++);
    return finish_column(std::move(b), "col");
}

TEST(ColumnBuilderTest, IntegerColumns) {
    struct Case {
        std::vector<std::string> cells;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{"1", "2", "3"}, {1, 2, 3}},
        {{" 17 ", "+5", "-0", "007"}, {17, 5, 0, 7}},
        {{"9223372036854775807", "-9223372036854775808"},
         {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}},
    };
    for (const Case& c : cases) {
        Column col = build(c.cells);
        EXPECT_EQ(col.type, ColumnType::integer);
        EXPECT_EQ(col.integers, c.expected);
        EXPECT_EQ(col.name, "col");
    }
}

TEST(ColumnBuilderTest, FloatingColumns) {
    struct Case {
        const char* name;
        std::vector<std::string> cells;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"one missing", {"1", "", "3"}, {1, nan_value, 3}},
        {"missing first", {"NA", "1", "2"}, {nan_value, 1, 2}},
        {"one fraction", {"1", "2", "2.5"}, {1, 2, 2.5}},
        {"exponent", {"1e3"}, {1000}},
        {"one beyond int64", {"1", "9223372036854775808"}, {1, 9223372036854775808.0}},
        {"one below int64", {"-9223372036854775809", "2"}, {-9223372036854775808.0, 2}},
        {"negative zero before the switch", {"-0", "5", "-0", "1.5", "-0"}, {-0.0, 5, -0.0, 1.5, -0.0}},
        {"negative zero after the switch", {"1.5", "-0", "0"}, {1.5, -0.0, 0.0}},
        {"infinities", {"inf", "-Infinity", "1"}, {INFINITY, -INFINITY, 1}},
        {"all missing", {"", "NaN"}, {nan_value, nan_value}},
        {"limits kept", {"9223372036854775807", ".5"}, {9223372036854775807.0, 0.5}},
    };
    for (const Case& c : cases) {
        Column col = build(c.cells);
        EXPECT_EQ(col.type, ColumnType::floating) << c.name;
        EXPECT_EQ(bits_of(col.doubles), bits_of(c.expected)) << c.name;
        EXPECT_TRUE(col.integers.empty()) << c.name;
    }
}

TEST(ColumnBuilderTest, PaddedCellIsMissing) {
    ColumnBuilder b;
    add_cell(b, "4", 2);
    add_missing_cell(b);
    Column col = finish_column(std::move(b), "x");
    EXPECT_EQ(col.type, ColumnType::floating);
    EXPECT_EQ(bits_of(col.doubles), bits_of({4, nan_value}));
}

TEST(ColumnBuilderTest, TextParameterColumnReportsFirstText) {
    Column col = build({"1", "", "2.5", "high", "low", "3"});
    EXPECT_EQ(col.type, ColumnType::text);
    EXPECT_EQ(col.first_text_line, 5u);
    EXPECT_EQ(col.first_text_value, "high");
    EXPECT_TRUE(col.texts.empty());
    EXPECT_TRUE(col.doubles.empty());
    EXPECT_TRUE(col.integers.empty());
}

TEST(ColumnBuilderTest, KeptTextsAreAsWritten) {
    ColumnBuilder b;
    b.keep_texts = true;
    add_cell(b, "17", 2);
    add_cell(b, " 18 ", 3);
    add_cell(b, "NA", 4);
    add_cell(b, "", 5);
    add_cell(b, "e-19", 6);
    add_missing_cell(b);
    add_cell(b, "-0", 8);
    Column col = finish_column(std::move(b), "EventNumberDP");
    ASSERT_EQ(col.type, ColumnType::text);
    std::vector<std::optional<std::string>> expected = {
        "17", " 18 ", std::nullopt, std::nullopt, "e-19", std::nullopt, "-0"};
    EXPECT_EQ(col.texts, expected);
    EXPECT_EQ(col.first_text_line, 6u);
    EXPECT_EQ(column_size(col), 7u);
}

TEST(ColumnBuilderTest, KeptTextsDroppedForNumbers) {
    Column ints = build({"1", " 2"}, true);
    EXPECT_EQ(ints.type, ColumnType::integer);
    EXPECT_EQ(ints.integers, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(ints.texts.empty());
    Column reals = build({"1", ""}, true);
    EXPECT_EQ(reals.type, ColumnType::floating);
    EXPECT_TRUE(reals.texts.empty());
}

}  // namespace
