#include "batch/plate_map.h"

#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(PlateMapTest, ScaleRunsFromDarkToLightAndItsTopReadsEvenly) {
    EXPECT_EQ(scale_colour(0.0), (Rgb{0x44, 0x01, 0x54}));
    EXPECT_EQ(scale_colour(-1.0), scale_colour(0.0));
    EXPECT_EQ(scale_colour(1.0), (Rgb{0xfd, 0xe7, 0x25}));
    EXPECT_EQ(scale_colour(7.0), scale_colour(1.0));
    // Lighter all the way up, so that a larger value never looks smaller in grey.
    double last = -1.0;
    for (int k = 0; k <= 100; ++k) {
        const Rgb c = scale_colour(k / 100.0);
        const double grey = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        EXPECT_GT(grey, last) << k;
        last = grey;
    }
    struct Case {
        double largest, top;
    };
    for (const Case& c : std::vector<Case>{{0.0, 1.0},
                                           {0.4, 1.0},
                                           {1.0, 1.0},
                                           {1.2, 2.0},
                                           {2.2, 2.5},
                                           {3.0, 5.0},
                                           {5.0, 5.0},
                                           {7.0, 10.0},
                                           {32.4, 50.0},
                                           {51.9, 100.0},
                                           {100.0, 100.0},
                                           {24.9, 25.0},
                                           {13.0, 20.0}}) {
        EXPECT_EQ(scale_top(c.largest), c.top) << c.largest;
    }
}

TEST(PlateMapTest, EveryWellDrawnSamplesFilledFailuresCrossedOut) {
    const std::vector<MapWell> wells = {
        {{0, 0}, 10.0, "A1 &amp; co: 10%", "A1.report.html"},
        {{7, 11}, 40.0, "H12: 40%", ""},
        {{2, 4}, std::nullopt, "C5: failed", ""},
        {{8, 0}, 5.0, "I1 is off a 96-well plate", ""},
    };
    const std::string svg = plate_map_svg(8, 12, wells, "S");
    EXPECT_TRUE(svg.starts_with("<svg ")) << svg.substr(0, 40);
    EXPECT_TRUE(svg.ends_with("</svg>"));
    EXPECT_EQ(occurrences(svg, "<circle "), 96u + 3u);
    EXPECT_EQ(occurrences(svg, "<title>"), 3u);
    EXPECT_EQ(occurrences(svg, "<a href=\"A1.report.html\">"), 1u);
    EXPECT_EQ(occurrences(svg, "stroke=\"#b00020\""), 1u);  // the one cross
    // 40 is the largest: the scale tops at 50, H12 at 80 percent of it.
    EXPECT_NE(svg.find(">50%</text>"), std::string::npos);
    const Rgb h12 = scale_colour(0.8);
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", h12.r, h12.g, h12.b);
    EXPECT_NE(svg.find(std::string("fill=\"") + colour + "\""), std::string::npos) << colour;
    // Values written in the wells of a 96-well plate, not on 384.
    EXPECT_NE(svg.find(">40</text>"), std::string::npos);
    const std::string large = plate_map_svg(16, 24, wells, "S");
    EXPECT_EQ(occurrences(large, "<circle "), 384u + 4u);
    EXPECT_EQ(large.find(">40</text>"), std::string::npos);
}

// One decimal where a whole number would hide the difference (2.1 against
// 2.8), whole numbers where two digits say it; rounding at the switch goes
// the way of the value written.
TEST(PlateMapTest, WellsShowOneDecimalBelowTen) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"}, {2.1, "2.1"}, {2.84, "2.8"}, {9.94, "9.9"},
        {9.96, "10"}, {10.4, "10"}, {45.5, "46"},  {100.0, "100"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(well_text(value), text) << value;
    const std::string svg =
        plate_map_svg(8, 12, {{{0, 0}, 2.1, "A1", ""}, {{0, 1}, 2.8, "A2", ""}}, "M");
    EXPECT_NE(svg.find(">2.1</text>"), std::string::npos);
    EXPECT_NE(svg.find(">2.8</text>"), std::string::npos);
}

}  // namespace
