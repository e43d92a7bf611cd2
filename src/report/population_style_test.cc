#include "report/population_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "colour_vision.h"

namespace {

using testing_support::ciede2000;
using testing_support::Lab;
using testing_support::lab_of;
using testing_support::over_white;
using testing_support::simulated;
using testing_support::srgb_of;
using testing_support::Vision;

// The colour difference against the worked pairs of Sharma, Wu and Dalal
// (2005), among them the hue turns that implementations get wrong.
TEST(PopulationStyleTest, ColourDifferenceAsPublished) {
    struct Case {
        Lab first, second;
        double difference;
    };
    const std::vector<Case> cases = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082},
        {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ciede2000(c.first, c.second), c.difference, 5e-5);
        EXPECT_NEAR(ciede2000(c.second, c.first), c.difference, 5e-5);
    }
    // The sRGB primaries in CIELAB.
    const Lab red = lab_of(srgb_of({255, 0, 0}));
    EXPECT_NEAR(red.l, 53.24, 0.01);
    EXPECT_NEAR(red.a, 80.09, 0.01);
    EXPECT_NEAR(red.b, 67.20, 0.01);
    // A deuteranope sees no difference between red and green of equal
    // lightness that a person with normal vision sees at once; grey stays grey.
    const Lab grey = lab_of(simulated(srgb_of({128, 128, 128}), Vision::deuteranopia));
    EXPECT_NEAR(grey.a, 0.0, 1.0);
    EXPECT_NEAR(grey.b, 0.0, 1.0);
}

// Every two kinds of population stay apart, at full strength and at the
// faintest a density raster draws them, for normal vision and as
// deuteranopes and protanopes see them; tritanopes, rarer, still by 6.
TEST(PopulationStyleTest, EveryPairOfPopulationsStaysApart) {
    double least = 1e9;
    std::string least_pair;
    for (Vision vision : testing_support::every_vision) {
        const double wanted = vision == Vision::tritanopia ? 6.0 : palette_separation;
        for (double opacity : {1.0, faintest_opacity}) {
            for (std::size_t a = 0; a < population_kinds; ++a) {
                for (std::size_t b = a + 1; b < population_kinds; ++b) {
                    const auto seen = [&](std::size_t kind) {
                        return lab_of(
                            simulated(over_white(srgb_of(population_rgb(kind)), opacity), vision));
                    };
                    const double difference = ciede2000(seen(a), seen(b));
                    EXPECT_GE(difference, wanted)
                        << population_label(a) << " and " << population_label(b) << ", "
                        << testing_support::vision_name(vision) << ", opacity " << opacity;
                    if (vision != Vision::tritanopia && difference < least) {
                        least = difference;
                        least_pair = std::string(population_label(a)) + "/" +
                                     std::string(population_label(b));
                    }
                }
            }
        }
    }
    EXPECT_GE(least, palette_separation) << least_pair;
}

TEST(PopulationStyleTest, StrongerWhereDenser) {
    EXPECT_EQ(density_opacity(0, 100), 0.0);
    EXPECT_DOUBLE_EQ(density_opacity(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(density_opacity(100, 100), 1.0);
    EXPECT_NEAR(density_opacity(1, 3), faintest_opacity + (1 - faintest_opacity) * 0.5, 1e-12);
    double previous = 0.0;
    for (std::uint32_t count = 1; count <= 1000; ++count) {
        const double opacity = density_opacity(count, 1000);
        EXPECT_GT(opacity, previous);
        EXPECT_GE(opacity, faintest_opacity);
        previous = opacity;
    }
    // Each colour as CSS writes it.
    for (std::size_t kind = 0; kind < population_kinds; ++kind) {
        const Rgb c = population_rgb(kind);
        char css[8];
        std::snprintf(css, sizeof css, "#%02X%02X%02X", c.r, c.g, c.b);
        EXPECT_EQ(population_colour(kind), css);
    }
}

}  // namespace
