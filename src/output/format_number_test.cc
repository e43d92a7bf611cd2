#include "output/format_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string double_text(double value) {
    char buffer[max_number_chars];
    return std::string(buffer, format_double(buffer, value));
}

[[maybe_unused]] std::string portable_text(double value) {
    char buffer[max_number_chars];
    return std::string(buffer, format_number_detail::shortest_scientific_portable(buffer, value));
}

struct DoubleCase {
    double value;
    const char* text;
};

TEST(FormatNumberTest, DoublesAsShortestReadBackText) {
    const double inf = std::numeric_limits<double>::infinity();
    const DoubleCase cases[] = {
        {17.0, "17.0"},
        {1.0, "1.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {1e-4, "0.0001"},
        {-1e-4, "-0.0001"},
        {0.00012345, "0.00012345"},
        {9.999e-05, "9.999e-05"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {1e23, "1e+23"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e+308, "1.7976931348623157e+308"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const DoubleCase& c : cases) {
        EXPECT_EQ(double_text(c.value), c.text) << "value " << c.text;
    }
}

// Just above a power of two the gap to the double below is half the gap to
// the one above, so the nearest text of the shortest length can miss while
// its neighbour on the wider side reads back. 2^-24 is even an exact tie at
// sixteen digits. Both paths must find that neighbour.
TEST(FormatNumberTest, PowersOfTwoWhoseNearestShortTextMisses) {
    const DoubleCase cases[] = {
        {0x1p-24, "5.960464477539063e-08"},    {0x1p-44, "5.684341886080802e-14"},
        {0x1p+89, "6.189700196426902e+26"},    {0x1p+122, "5.316911983139664e+36"},
        {0x1p-1017, "7.120236347223045e-307"}, {-0x1p-97, "-6.310887241768095e-30"},
    };
    for (const DoubleCase& c : cases) {
        EXPECT_EQ(double_text(c.value), c.text);
        EXPECT_EQ(portable_text(c.value), c.text);
    }
}

TEST(FormatNumberTest, IntegersInPlainDecimal) {
    char buffer[max_number_chars];
    const std::int64_t values[] = {0, 7, -42, std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()};
    const char* texts[] = {"0", "7", "-42", "9223372036854775807", "-9223372036854775808"};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(std::string(buffer, format_int64(buffer, values[i])), texts[i]);
    }
}

TEST(FormatNumberTest, EveryFormattedDoubleReadsBack) {
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        std::string text = double_text(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

// The standard library's shortest form, where it has one for doubles: GNU's
// and LLVM's libraries both do, whether or not they announce the whole of
// <charconv> (LLVM's lacks floating from_chars, so the program itself takes
// the printf-based path there and this is what checks it).
template <typename Double>
concept has_shortest_to_chars = requires(char* p, Double value) {
    std::to_chars(p, p, value, std::chars_format::scientific);
};

// The printf-based search must find exactly the digits of the standard
// library's shortest form, also just above powers of two, where the nearest
// text of the shortest length can miss. A template, so that the comparison is
// only compiled where the standard library has the form.
template <typename Double>
void expect_portable_search_matches_to_chars() {
    if constexpr (has_shortest_to_chars<Double>) {
        auto reference = [](Double value) {
            char buffer[64];
            auto result =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
            return std::string(buffer, result.ptr);
        };
        std::mt19937_64 random(6789);
        for (int i = 0; i < 20000; ++i) {
            std::uint64_t bits = random();
            Double value;
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) continue;
            ASSERT_EQ(portable_text(value), reference(value));
        }
        for (int e = -1074; e <= 1023; ++e) {
            Double power = std::ldexp(Double{1}, e);
            ASSERT_EQ(portable_text(power), reference(power)) << "2^" << e;
            ASSERT_EQ(portable_text(-power), reference(-power)) << "-2^" << e;
        }
        for (Double value : {0.0, -0.0, 5e-324, 1e23, 9007199254740993.0, 0.3}) {
            ASSERT_EQ(portable_text(value), reference(value));
        }
    } else {
        GTEST_SKIP() << "no shortest std::to_chars for doubles to compare with";
    }
}

TEST(FormatNumberTest, PortableSearchMatchesShortestToChars) {
    expect_portable_search_matches_to_chars<double>();
}

// A build set up to run the printf-based search (a standard library that does
// not announce floating to_chars, like the one of macOS) must really take it.
TEST(FormatNumberTest, BuildWritesDoublesThroughTheExpectedPath) {
#ifdef CELLCYCLE_EXPECT_NUMBER_FALLBACKS
    EXPECT_FALSE(format_number_detail::formats_with_to_chars())
        << "this standard library announces floating to_chars: the printf path does not run here";
#else
    GTEST_SKIP() << "no path expected for this build";
#endif
}

}  // namespace
