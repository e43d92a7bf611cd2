#include "data/cell_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct CellCase {
    std::string text;
    CellKind kind;
    double value = 0.0;  // integer and floating cells
    std::int64_t integer = 0;
};

TEST(CellValueTest, Classifies) {
    const std::vector<CellCase> cases = {
        {"0", CellKind::integer, 0.0, 0},
        {"17", CellKind::integer, 17.0, 17},
        {" 17 ", CellKind::integer, 17.0, 17},
        {"+5", CellKind::integer, 5.0, 5},
        {"-42", CellKind::integer, -42.0, -42},
        {"007", CellKind::integer, 7.0, 7},
        {"9223372036854775807", CellKind::integer, 9223372036854775807.0,
         std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", CellKind::integer, -9223372036854775808.0,
         std::numeric_limits<std::int64_t>::min()},
        {"0000000000000000000000009223372036854775807", CellKind::integer,
         9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", CellKind::floating, 9223372036854775808.0},
        {"-9223372036854775809", CellKind::floating, -9223372036854775809.0},
        {"18446744073709551616", CellKind::floating, 18446744073709551616.0},
        {"12345678901234567890123", CellKind::floating, 12345678901234567890123.0},
        {"1.5", CellKind::floating, 1.5},
        {".5", CellKind::floating, 0.5},
        {"5.", CellKind::floating, 5.0},
        {"-.5", CellKind::floating, -0.5},
        {"1e3", CellKind::floating, 1000.0},
        {"1E+3", CellKind::floating, 1000.0},
        {"+2.5e-1", CellKind::floating, 0.25},
        {" 3.25  ", CellKind::floating, 3.25},
        {"0.1", CellKind::floating, 0.1},
        {"1e400", CellKind::floating, inf},
        {"-1e400", CellKind::floating, -inf},
        {"inf", CellKind::floating, inf},
        {"INF", CellKind::floating, inf},
        {"-Infinity", CellKind::floating, -inf},
        {"+iNfInItY", CellKind::floating, inf},
        {" inf ", CellKind::floating, inf},
        {"", CellKind::missing},
        {"abc", CellKind::text},
        {" ", CellKind::text},
        {"1,5", CellKind::text},
        {"1 000", CellKind::text},
        {"1e", CellKind::text},
        {"e5", CellKind::text},
        {".", CellKind::text},
        {"-", CellKind::text},
        {"+-1", CellKind::text},
        {"0x1A", CellKind::text},
        {"1.2.3", CellKind::text},
        {"infinit", CellKind::text},
        {"infinityy", CellKind::text},
        {"--inf", CellKind::text},
        {"na", CellKind::text},
        {" NA", CellKind::text},
        {"Nan", CellKind::text},
        {"\t1", CellKind::text},
    };
    for (const CellCase& c : cases) {
        CellValue v = classify_cell(c.text);
        EXPECT_EQ(v.kind, c.kind) << "'" << c.text << "'";
        if (c.kind == CellKind::integer) {
            EXPECT_EQ(v.integer, c.integer) << "'" << c.text << "'";
        }
        if (c.kind == CellKind::integer || c.kind == CellKind::floating) {
            EXPECT_EQ(v.floating, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(CellValueTest, EveryMissingSpelling) {
    for (const char* s : {"", "NA", "N/A", "n/a", "NaN", "nan", "-NaN", "-nan", "NULL", "null",
                          "None", "<NA>", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN",
                          "1.#IND", "1.#QNAN"}) {
        EXPECT_EQ(classify_cell(s).kind, CellKind::missing) << "'" << s << "'";
    }
}

TEST(CellValueTest, NegativeZeroKeepsItsSign) {
    for (const char* s : {"-0", "-000", " -0 ", "-0.0", "-0e5"}) {
        CellValue v = classify_cell(s);
        EXPECT_EQ(v.floating, 0.0) << s;
        EXPECT_TRUE(std::signbit(v.floating)) << s;
    }
    EXPECT_EQ(classify_cell("-0").kind, CellKind::integer);
    EXPECT_FALSE(std::signbit(classify_cell("0").floating));
    EXPECT_FALSE(std::signbit(classify_cell("+0.0").floating));
}

TEST(CellValueTest, LongNumbersAreCorrectlyRounded) {
    // Near a rounding tie of doubles, more digits than 17 decide the result.
    for (const char* s : {"9007199254740993", "9007199254740993.0000000000000000000001",
                          "2.2250738585072011e-308", "4.9e-324", "1e-400",
                          "179769313486231580793728971405301e276"}) {
        EXPECT_EQ(classify_cell(s).floating, std::strtod(s, nullptr)) << s;
    }
}

}  // namespace
