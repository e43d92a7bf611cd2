// The populations' colours as a browser draws them: every kind's density
// raster cell, full and as faint as a raster draws it, rendered by headless
// Chromium over the page's white, and the bundled example's report page at a
// desktop's and a phone's width (kept as report-check/palette.png); the pixels read back from the
// screenshots stay apart pairwise by palette_separation (CIEDE2000), for normal vision and under
// the deuteranopia and protanopia simulations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser_shot.h"
#include "colour_vision.h"
#include "page_layout.h"
#include "report/base64.h"
#include "report/density_figure.h"
#include "report/png_image.h"
#include "report/population_style.h"
#include "test_support.h"

namespace {

using testing_support::ciede2000;
using testing_support::ExeResult;
using testing_support::Image;
using testing_support::lab_of;
using testing_support::over_white;
using testing_support::read_png;
using testing_support::simulated;
using testing_support::Srgb;
using testing_support::srgb_of;
using testing_support::TempDir;
using testing_support::Vision;
using testing_support::without_groups;
using testing_support::write_file;

constexpr std::array<Vision, 3> checked_visions{Vision::normal, Vision::deuteranopia,
                                                Vision::protanopia};

Srgb pixel_colour(const Image& image, std::size_t x, std::size_t y) {
    const std::uint8_t* p = image.at(x, y);
    return {double(p[0]), double(p[1]), double(p[2])};
}

// Each pair of the colours (by name) that comes closer than the separation.
std::vector<std::string> colours_too_close(const std::map<std::string, Srgb>& colours) {
    std::vector<std::string> found;
    for (Vision vision : checked_visions) {
        for (auto a = colours.begin(); a != colours.end(); ++a) {
            for (auto b = std::next(a); b != colours.end(); ++b) {
                const double difference = ciede2000(lab_of(simulated(a->second, vision)),
                                                    lab_of(simulated(b->second, vision)));
                if (difference < palette_separation) {
                    found.push_back(a->first + " and " + b->first + ": " +
                                    std::to_string(difference) + " for " +
                                    std::string(testing_support::vision_name(vision)));
                }
            }
        }
    }
    return found;
}

TEST(PaletteBrowserTest, EveryKindFullAndFaintStaysApartAsRendered) {
    REQUIRE_BROWSER(browser);
    // One column per kind: its densest cell above, a cell of one event below,
    // the densest holding so many that the single event is as faint as a
    // raster draws.
    DensityGrid grid;
    grid.width = population_kinds;
    grid.height = 2;
    grid.counts.assign(grid.width * grid.height * population_kinds, 0);
    constexpr std::uint32_t densest = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t kind = 0; kind < population_kinds; ++kind) {
        grid.counts[kind * population_kinds + kind] = densest;
        grid.counts[(grid.width + kind) * population_kinds + kind] = 1;
    }
    const RgbaImage raster = density_pixels(grid);
    constexpr std::size_t cell = 30;
    TempDir dir;
    const std::string page = dir.file("palette.html");
    write_file(page,
               "<!DOCTYPE html><html><head><style>html,body{margin:0;background:#fff}"
               "img{display:block;image-rendering:pixelated}</style></head><body><img "
               "width=\"" +
                   std::to_string(cell * grid.width) + "\" height=\"" + std::to_string(cell * 2) +
                   "\" src=\"data:image/png;base64," + base64_encode(encode_png(raster)) +
                   "\"></body></html>");
    const std::filesystem::path kept = std::filesystem::path(CELLCYCLE_BINARY_DIR) / "report-check";
    std::filesystem::create_directories(kept);
    const std::string png = (kept / "palette.png").string();
    const ExeResult shot = testing_support::screenshot_page(*browser, page, 600, 200, png, dir);
    ASSERT_EQ(shot.status, 0) << shot.err;
    const Image image = read_png(png);
    ASSERT_GE(image.width, cell * grid.width);

    for (std::size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "full strength" : "faintest");
        std::map<std::string, Srgb> colours;
        for (std::size_t kind = 0; kind < population_kinds; ++kind) {
            const Srgb seen = pixel_colour(image, kind * cell + cell / 2, row * cell + cell / 2);
            // As the raster says: the colour at its opacity over white.
            const std::uint8_t* p = raster.pixels.data() + (row * grid.width + kind) * 4;
            const Srgb drawn = over_white(srgb_of({p[0], p[1], p[2]}), p[3] / 255.0);
            EXPECT_NEAR(seen.r, drawn.r, 2.0) << population_label(kind);
            EXPECT_NEAR(seen.g, drawn.g, 2.0) << population_label(kind);
            EXPECT_NEAR(seen.b, drawn.b, 2.0) << population_label(kind);
            if (row == 1) {
                EXPECT_LT(p[3], std::lround(255 * (faintest_opacity + 0.02)));
            }
            colours[std::string(population_label(kind))] = seen;
        }
        for (const std::string& pair : colours_too_close(colours)) ADD_FAILURE() << pair;
    }
}

// How strongly a page pixel shows `colour` laid over white: the opacity,
// when the pixel lies within two levels of that blend in every channel.
std::optional<double> blend_opacity(const std::uint8_t* p, Rgb colour) {
    const int c[3] = {colour.r, colour.g, colour.b};
    int k = 0;
    for (int j = 1; j < 3; ++j) {
        if (255 - c[j] > 255 - c[k]) k = j;
    }
    if (c[k] == 255) return std::nullopt;
    const double opacity = (255.0 - p[k]) / (255.0 - c[k]);
    if (opacity < 0.3 || opacity > 1.0 + 1e-9) return std::nullopt;
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(255.0 - opacity * (255.0 - c[j]) - p[j]) > 2.0) return std::nullopt;
    }
    return opacity;
}

// The bundled example's report page, rendered at a desktop's and a phone's
// width with the lines and labels over its density rasters left out: each
// population's densest and faintest cells (the lowest opacity that at least
// four pixels show) stay apart from every other population's at the same
// strength.
TEST(PaletteBrowserTest, TheExamplesRastersKeepItsPopulationsApart) {
    REQUIRE_BROWSER(browser);
    TempDir dir;
    const std::string full_page = dir.file("example.html");
    const ExeResult run = testing_support::run_classifier_exe(
        {"-i", std::string(CELLCYCLE_SOURCE_DIR) + "/examples/sample.csv", "-o",
         dir.file("out.csv"), "-p", dir.file("pop.txt"), "--selectedParams",
         "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "--qc-report", full_page});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = dir.file("example-rasters.html");
    write_file(page, without_groups(testing_support::read_file(full_page),
                                    {"dna-model", "naming-references"}));
    const std::vector<Phase> phases = {Phase::g1, Phase::s, Phase::g2, Phase::m, Phase::outliers};
    for (std::size_t width : {1400u, 420u}) {
        SCOPED_TRACE(::testing::Message() << width << " pixels wide");
        const std::size_t height = 6000;
        const std::optional<testing_support::PageLayout> layout =
            testing_support::page_layout(*browser, page, width, height, dir);
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->rasters.size(), 2u);
        const std::string png = dir.file("example.png");
        ASSERT_EQ(
            testing_support::screenshot_at_width(*browser, page, width, height, png, dir).status,
            0);
        const Image image = read_png(png);
        ASSERT_EQ(image.width, width);

        // Per population, how many raster pixels show it at each opacity (in 1/255 steps).
        std::map<Phase, std::map<long, std::size_t>> levels;
        for (const testing_support::RasterBox& r : layout->rasters) {
            const auto top = static_cast<std::size_t>(r.box.top + 2);
            const auto bottom = static_cast<std::size_t>(std::max(0.0, r.box.bottom - 2));
            const auto left = static_cast<std::size_t>(r.box.left + 2);
            const auto right = static_cast<std::size_t>(std::max(0.0, r.box.right - 2));
            for (std::size_t y = top; y < bottom && y < image.height; ++y) {
                for (std::size_t x = left; x < right && x < image.width; ++x) {
                    for (Phase phase : phases) {
                        const Rgb colour = population_rgb(population_kind(phase));
                        if (const auto a = blend_opacity(image.at(x, y), colour)) {
                            ++levels[phase][std::lround(*a * 255.0)];
                        }
                    }
                }
            }
        }
        std::map<std::string, Srgb> faintest, densest;
        for (Phase phase : phases) {
            SCOPED_TRACE(phase_name(phase));
            const Srgb colour = srgb_of(population_rgb(population_kind(phase)));
            long low = 256, high = -1;
            for (const auto& [level, pixels] : levels[phase]) {
                if (pixels < 4) continue;
                low = std::min(low, level);
                high = std::max(high, level);
            }
            ASSERT_LE(low, 255);
            EXPECT_EQ(high, 255);
            EXPECT_LT(low, 215) << "no faint cells";
            faintest[std::string(phase_name(phase))] =
                over_white(colour, static_cast<double>(low) / 255.0);
            densest[std::string(phase_name(phase))] =
                over_white(colour, static_cast<double>(high) / 255.0);
        }
        for (const std::string& pair : colours_too_close(faintest))
            ADD_FAILURE() << "faint " << pair;
        for (const std::string& pair : colours_too_close(densest))
            ADD_FAILURE() << "dense " << pair;
    }
}

}  // namespace
