#include "data/cell_value.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::bits_of;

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
        {"0000000000000000000000009223372036854775807", CellKind::integer, 9223372036854775807.0,
         std::numeric_limits<std::int64_t>::max()},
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
    for (const char* s :
         {"", "NA", "N/A", "n/a", "NaN", "nan", "-NaN", "-nan", "NULL", "null", "None", "<NA>",
          "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN"}) {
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
    for (const char* s :
         {"9007199254740993", "9007199254740993.0000000000000000000001", "2.2250738585072011e-308",
          "4.9e-324", "1e-400", "179769313486231580793728971405301e276"}) {
        EXPECT_EQ(classify_cell(s).floating, std::strtod(s, nullptr)) << s;
    }
}

// Decimal texts next to or exactly on a rounding boundary of doubles, with
// the correctly rounded result (ties to even) worked out exactly: the same
// bits whether the standard library's from_chars or strtod reads them.
struct HardCase {
    std::string text;
    double value;
};

// Exactly half the smallest subnormal, 2^-1075, and exactly halfway between
// the largest double and 2^1024.
const std::string half_smallest_subnormal =
    "2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649"
    "9181808179961898982823477228588654633283551779698981993873980053909390631503565951557022"
    "6392290858392449105184435931802849936536152500319370457678249219365623669863658480757001"
    "5857692699037063119282795585513329278343384093519780155312465972635795746227664652728272"
    "2005637400648549997709659947045402082816622623785739345073633900796776193057750674017632"
    "4673600968951340535537458516661134223766678604162159680461914467291840300530057530849048"
    "7653917113865916462395249126236538818796362393732804238910186723484976682350898633885879"
    "2562830275599565752445550725518931369083625477918694866799496832404970582102851318545139"
    "6213837722826145437693412532098591327667236328125";
const std::string half_beyond_largest =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490"
    "1797758720709633028641669288791094655554785194040263065748867150582068190890200070838367"
    "6273854845817711531764475730270069855571366959622842914819860834936475292719074168444365"
    "510704342711559699508093042880177904174497792";

std::vector<HardCase> hard_cases() {
    const std::string tail = half_beyond_largest.substr(0, half_beyond_largest.size() - 1);
    return {
        // 2^53 + 1 and 2^52 + 1/2: ties, to the even neighbour; a digit beyond breaks them.
        {"9007199254740993.0", 0x1p+53},
        {"9007199254740993.0000000000000000000001", 0x1.0000000000001p+53},
        {"9007199254740995.0", 0x1.0000000000002p+53},
        {"4503599627370496.5", 0x1p+52},
        {"4503599627370497.5", 0x1.0000000000002p+52},
        // 1 + 2^-53 exactly, and a unit of the 56th digit either side.
        {"1.00000000000000011102230246251565404236316680908203125", 0x1p+0},
        {"1.00000000000000011102230246251565404236316680908203124", 0x1p+0},
        {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p+0},
        // Around the smallest normal double.
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1p-1022},
        {"2.2250738585072014e-308", 0x1p-1022},
        // Around the smallest subnormal, and the exact half of it.
        {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
        {"5e-324", 0x0.0000000000001p-1022},
        {"2.4703282292062327e-324", 0.0},
        {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
        {half_smallest_subnormal + "e-324", 0.0},
        {half_smallest_subnormal + "1e-324", 0x0.0000000000001p-1022},
        {"1e-400", 0.0},
        // Around the largest double, and the exact half beyond it.
        {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
        {"1.7976931348623158e308", 0x1.fffffffffffffp+1023},
        {"1.7976931348623159e308", inf},
        {half_beyond_largest + ".0", inf},
        {tail + "1.0", 0x1.fffffffffffffp+1023},
        {"1e309", inf},
        // Where the one-multiplication path ends: 10^22, mantissas beyond 2^53.
        {"1e22", 0x1.0f0cf064dd592p+73},
        {"1e-22", 0x1.e392010175ee6p-74},
        {"1e23", 0x1.52d02c7e14af6p+76},
        {"3.0e-22", 0x1.6aad80c11872cp-72},
        {"9007199254740992e22", 0x1.0f0cf064dd592p+126},
        {"9007199254740993e-22", 0x1.e392010175ee7p-21},
        {"123456789012345678e-5", 0x1.1f71fb04cb74fp+40},
        {"8.98846567431158e307", 0x1p+1023},
        {"7.038531e-26", 0x1.5c87fbp-84},
        {"0.1", 0x1.999999999999ap-4},
    };
}

TEST(CellValueTest, HardCasesAreCorrectlyRounded) {
    for (const HardCase& c : hard_cases()) {
        SCOPED_TRACE(c.text.substr(0, 60));
        CellValue v = classify_cell(c.text);
        EXPECT_EQ(v.kind, CellKind::floating);
        EXPECT_EQ(bits_of({v.floating}), bits_of({c.value}));
        EXPECT_EQ(bits_of({classify_cell("-" + c.text).floating}), bits_of({-c.value}));
        EXPECT_EQ(bits_of({cell_value_detail::parse_double_portable(c.text)}), bits_of({c.value}));
    }
}

// The standard library's floating from_chars, where it has one (GNU's does,
// LLVM's 14 does not); a template so that the comparison only compiles there.
template <typename Double>
concept has_floating_from_chars = requires(const char* p, Double& value) {
    std::from_chars(p, p, value, std::chars_format::general);
};

// Random decimal texts of 1 to 25 digits across the whole exponent range, from
// the engine's raw output: strtod must read each as from_chars does.
template <typename Double>
void expect_portable_parse_matches_from_chars() {
    if constexpr (has_floating_from_chars<Double>) {
        std::mt19937_64 random(2024);
        for (int i = 0; i < 20000; ++i) {
            std::string text;
            const std::size_t digits = 1 + random() % 25;
            // A point after digit `point` (none when it is the last digit).
            const std::size_t point = 1 + random() % digits;
            for (std::size_t d = 1; d <= digits; ++d) {
                text += static_cast<char>('0' + random() % 10);
                if (d == point && d < digits) text += '.';
            }
            text += 'e';
            text += std::to_string(static_cast<int>(random() % 660) - 340);
            Double expected = 0;
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), expected,
                                             std::chars_format::general);
            if (ec != std::errc()) continue;  // beyond the range: strtod reads those anyway
            ASSERT_EQ(ptr, text.data() + text.size()) << text;
            ASSERT_EQ(bits_of({cell_value_detail::parse_double_portable(text)}),
                      bits_of({expected}))
                << text;
        }
    } else {
        GTEST_SKIP() << "no floating std::from_chars to compare with";
    }
}

TEST(CellValueTest, PortableParseMatchesFromChars) {
    expect_portable_parse_matches_from_chars<double>();
}

// A build set up to run the strtod path (a standard library without floating
// from_chars, like the one of macOS) must really take it.
TEST(CellValueTest, BuildReadsNumbersThroughTheExpectedPath) {
#ifdef CELLCYCLE_EXPECT_NUMBER_FALLBACKS
    EXPECT_FALSE(cell_value_detail::parses_with_from_chars())
        << "this standard library has floating from_chars: the strtod path does not run here";
#else
    GTEST_SKIP() << "no path expected for this build";
#endif
}

}  // namespace
