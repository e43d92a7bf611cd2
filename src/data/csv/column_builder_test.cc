/*
 * Feeds cells to a ColumnBuilder and checks the Column that finish_column makes of it: its type,
 * its values, the texts kept and the place of the first text. Tests on plain lists of cells go
 * through build, while those that need padded cells or chosen line numbers drive the builder
 * themselves. The last test takes a builder fed cell by cell as the reference for append_pieces,
 * and draws its cells and cuts from a seeded sequence so that a failure repeats.
 */
#include "data/csv/column_builder.h"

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
    // A column without cells stays integer, the type a builder starts with. "-0" gives a plain 0
    // here, since no later cell turns the column floating and a 64-bit integer has no negative
    // zero.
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
    // Around the integer limits: 9223372036854775808 is 2^63, one too many for int64, yet exact as
    // a double. -9223372036854775809 is one too low and rounds to -2^63, and 9223372036854775807,
    // once ".5" turns its column floating, rounds up to 2^63. In the first negative zero case,
    // rows 0 and 2 are read as integers and must regain their sign when 1.5 arrives.
    const std::vector<Case> cases = {
        {"one missing", {"1", "", "3"}, {1, nan_value, 3}},
        {"missing first", {"NA", "1", "2"}, {nan_value, 1, 2}},
        {"one fraction", {"1", "2", "2.5"}, {1, 2, 2.5}},
        {"exponent", {"1e3"}, {1000}},
        {"one beyond int64", {"1", "9223372036854775808"}, {1, 9223372036854775808.0}},
        {"one below int64", {"-9223372036854775809", "2"}, {-9223372036854775808.0, 2}},
        {"negative zero before the switch",
         {"-0", "5", "-0", "1.5", "-0"},
         {-0.0, 5, -0.0, 1.5, -0.0}},
        {"negative zero after the switch", {"1.5", "-0", "0"}, {1.5, -0.0, 0.0}},
        {"infinities", {"inf", "-Infinity", "1"}, {INFINITY, -INFINITY, 1}},
        {"all missing", {"", "NaN"}, {nan_value, nan_value}},
        {"limits kept", {"9223372036854775807", ".5"}, {9223372036854775807.0, 0.5}},
    };
    for (const Case& c : cases) {
        Column col = build(c.cells);
        EXPECT_EQ(col.type, ColumnType::floating) << c.name;
        // Compared as bits because == would fail on a correct NaN and would let 0.0 pass for -0.0.
        EXPECT_EQ(bits_of(col.doubles), bits_of(c.expected)) << c.name;
        EXPECT_TRUE(col.integers.empty()) << c.name;
    }
}

// The 4 is stored as an integer first and must become 4.0 when the padded cell turns the column
// floating.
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

// " 18 " is the first cell not written plainly, so the text of "17" has to be rebuilt from its
// value. The column becomes text only at "e-19", which has no digits before its exponent.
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

// " 2" and the empty cell both make the builder start holding texts, which must still be dropped
// because the column ends as numbers.
TEST(ColumnBuilderTest, KeptTextsDroppedForNumbers) {
    Column ints = build({"1", " 2"}, true);
    EXPECT_EQ(ints.type, ColumnType::integer);
    EXPECT_EQ(ints.integers, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(ints.texts.empty());
    Column reals = build({"1", ""}, true);
    EXPECT_EQ(reals.type, ColumnType::floating);
    EXPECT_TRUE(reals.texts.empty());
}

TEST(ColumnBuilderTest, TextsOfPlainWholeNumbersComeBackFromTheirValues) {
    // Plain whole numbers keep no text until a cell that is not plain comes;
    // then the texts before it are written out from the values.
    struct Case {
        const char* name;
        std::vector<std::string> cells;
    };
    // The "x" in each case makes the column text; without it there would be no texts to compare.
    // The lowest int64 is included because its magnitude does not fit an int64, which a conversion
    // that negates first would get wrong.
    const std::vector<Case> cases = {
        {"plain then text", {"1", "-22", "0", "9223372036854775807", "-9223372036854775808", "x"}},
        {"leading zero", {"5", "007", "x"}},
        {"plus sign", {"5", "+7", "x"}},
        {"negative zero", {"5", "-0", "x"}},
        {"spaces", {"5", " 7", "7 ", "x"}},
        {"plain then missing then text", {"12", "", "13", "x"}},
        {"plain then fraction then text", {"12", "1.5", "13", "x"}},
        {"text first", {"x", "12"}},
    };
    for (const Case& c : cases) {
        Column col = build(c.cells, true);
        ASSERT_EQ(col.type, ColumnType::text) << c.name;
        std::vector<std::optional<std::string>> expected;
        for (const std::string& cell : c.cells) {
            // The empty cell is the only missing form in these cases; an "NA" added to them would
            // need the same treatment here.
            if (cell.empty()) expected.emplace_back(std::nullopt);
            else expected.emplace_back(cell);
        }
        EXPECT_EQ(col.texts, expected) << c.name;
    }
}

// A fixed linear congruential sequence, the same on every platform.
struct Sequence {
    std::uint64_t x;
    // Gives a number from 0 to n - 1; n must not be 0. The state wraps modulo 2^64, and its low 33
    // bits are dropped because the low bits of such a sequence repeat quickly: the lowest merely
    // alternates.
    std::size_t below(std::size_t n) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((x >> 33) % n);
    }
};

// A column fed cell by cell against the same cells cut into pieces at
// random places and joined: the same column, whatever the cuts, for every
// mix of the cell kinds that move a column from one type to another.
TEST(ColumnBuilderTest, PiecesJoinIntoTheColumnOfOneBuilder) {
    const std::vector<std::string> kinds[] = {
        {"1", "22", "-3", "0"},                    // plain whole numbers
        {"1", "22", "-0", "007", " 4", "+5"},      // whole numbers written otherwise
        {"1", "2.5", "-0", "1e3", "inf", "-0.0"},  // numbers
        {"1", "", "NA", "3"},                      // numbers and missing cells
        {"1", "2", "x", "-0", "", "y"},            // text among numbers
        {"9223372036854775807", "-9223372036854775808", "9223372036854775808", "-0"},
    };
    for (std::size_t mix = 0; mix < std::size(kinds); ++mix) {
        for (std::uint64_t seed = 1; seed <= 30; ++seed) {
            // Seeds lie 7919 apart and mix stays below 6, so no two runs start from the same
            // state.
            Sequence random{seed * 7919 + mix};
            const std::size_t n = random.below(40);
            std::vector<std::string> cells;
            std::vector<bool> padded;  // cells added as a short line's missing ones
            for (std::size_t i = 0; i < n; ++i) {
                // Mostly the first kind, so that a column keeps its type for a while.
                const std::vector<std::string>& pool = kinds[random.below(4) == 0 ? mix : 0];
                cells.push_back(pool[random.below(pool.size())]);
                padded.push_back(random.below(25) == 0);
            }
            for (bool keep_texts : {false, true}) {
                ColumnBuilder one;
                one.keep_texts = keep_texts;
                for (std::size_t i = 0; i < n; ++i) {
                    if (padded[i]) add_missing_cell(one);
                    else add_cell(one, cells[i], i + 2);
                }
                const Column expected = finish_column(std::move(one), "c");

                // Cut points; the whole builder takes the cells before the first.
                ColumnBuilder whole;
                whole.keep_texts = keep_texts;
                std::vector<ColumnBuilder> pieces;
                std::size_t i = 0;
                // May be 0, leaving `whole` empty before the join, or n, leaving no pieces at all.
                const std::size_t first_cut = random.below(n + 1);
                for (; i < first_cut; ++i) {
                    if (padded[i]) add_missing_cell(whole);
                    else add_cell(whole, cells[i], i + 2);
                }
                while (i < n) {
                    ColumnBuilder piece;
                    piece.keep_texts = keep_texts;
                    const std::size_t size = 1 + random.below(8);
                    // `i` runs on from piece to piece, and the last piece is cut short at n: with
                    // n = 10, i = 7 and size 8 it holds cells 7 to 9.
                    for (std::size_t end = std::min(n, i + size); i < end; ++i) {
                        if (padded[i]) add_missing_cell(piece);
                        else add_cell(piece, cells[i], i + 2);
                    }
                    pieces.push_back(std::move(piece));
                    // About one piece in three is followed by one without cells, which must change
                    // nothing when joined.
                    if (random.below(3) == 0) pieces.emplace_back().keep_texts = keep_texts;
                }
                // Joined in one or two batches, as consecutive windows would be.
                const std::size_t batch = random.below(pieces.size() + 1);
                // Pointers are taken only now that `pieces` has stopped growing, since a
                // reallocation would leave them dangling. Either batch may be empty.
                std::vector<const ColumnBuilder*> first, second;
                for (std::size_t k = 0; k < pieces.size(); ++k) {
                    (k < batch ? first : second).push_back(&pieces[k]);
                }
                // The second call meets `whole` in whatever type the first left it, so a change of
                // type can fall within a batch or between the two.
                append_pieces(whole, first);
                append_pieces(whole, second);
                const Column joined = finish_column(std::move(whole), "c");

                const std::string what = "mix " + std::to_string(mix) + " seed " +
                                         std::to_string(seed) + (keep_texts ? " texts" : "");
                EXPECT_EQ(joined.type, expected.type) << what;
                EXPECT_EQ(joined.integers, expected.integers) << what;
                EXPECT_EQ(bits_of(joined.doubles), bits_of(expected.doubles)) << what;
                EXPECT_EQ(joined.texts, expected.texts) << what;
                // Pieces were given line numbers of the whole column, so the first text must be
                // reported at the same line without any shift.
                EXPECT_EQ(joined.first_text_line, expected.first_text_line) << what;
                EXPECT_EQ(joined.first_text_value, expected.first_text_value) << what;
            }
        }
    }
}

}  // namespace
