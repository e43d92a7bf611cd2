// Pages as a person sees them: headless Chromium renders an HTML file to a
// PNG, which the tests read back and look through for colours and edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/population_style.h"
#include "test_support.h"

namespace testing_support {

// The browser: $CHROMIUM when set, else the first chromium on PATH.
std::optional<std::string> find_browser();

// Whether a missing browser must fail a test rather than skip it
// (CELLCYCLE_REQUIRE_BROWSER set, as the test command sets it).
bool browser_required();

struct Image {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows from the top

    const std::uint8_t* at(std::size_t x, std::size_t y) const { return &rgb[(y * width + x) * 3]; }
};

// The PNG at `path` as RGB on white, read with libpng; empty when unreadable.
Image read_png(const std::string& path);

bool is_white(const std::uint8_t* p);

// Pixels in exactly the colour, and pixels that are the colour laid over white at an
// opacity from 0.25 to 0.95, as the density rasters draw it.
struct ColourCount {
    std::size_t exact = 0;
    std::size_t blended = 0;
};

ColourCount count_colour(const Image& image, Rgb colour);

// Renders the HTML file `page` in a window of `width` by `height` CSS pixels into the
// PNG `png`, with a fresh browser profile inside `scratch`. The browser is a program of
// the machine, started as it is also in a cross build.
ExeResult screenshot_page(const std::string& browser, const std::string& page, std::size_t width,
                          std::size_t height, const std::string& png, const TempDir& scratch);

// The rows down to the last one that is not all white.
std::size_t painted_rows(const Image& image);

// Whether every pixel of the `margin` rightmost columns is white.
bool right_margin_clear(const Image& image, std::size_t margin);

// The page without the SVG groups (<g class="NAME">...</g>) of the given
// classes, so that a test can look at what is left of it.
std::string without_groups(std::string html, const std::vector<std::string>& classes);

}  // namespace testing_support

// In a test body: `browser`, the browser to render with, or the test skipped
// when none is found (failed where one is required, as the test command sets).
#define REQUIRE_BROWSER(browser)                                                               \
    const std::optional<std::string> browser = testing_support::find_browser();                \
    if (!browser) {                                                                            \
        if (testing_support::browser_required()) {                                             \
            FAIL() << "no chromium on PATH and CHROMIUM unset, but CELLCYCLE_REQUIRE_BROWSER " \
                      "is set";                                                                \
        }                                                                                      \
        GTEST_SKIP() << "no chromium on PATH (set CHROMIUM to a Chromium or Chrome binary)";   \
    }
