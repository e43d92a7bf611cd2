// The report page as a person sees it: headless Chromium renders the bundled example's
// page to a PNG, and the image is checked for the figures (the phase colours, drawn as
// bars, swatches and density rasters) and for anything cut off. The PNG is kept in the
// build folder (report-check/example-report.png) to be looked at.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "report/population_style.h"
#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::built_program_command;
using testing_support::run_host_program;
using testing_support::TempDir;

// The browser: $CHROMIUM when set, else the first chromium on PATH.
std::optional<std::string> find_browser() {
    if (const char* chosen = std::getenv("CHROMIUM"); chosen != nullptr && chosen[0] != '\0') {
        return std::string(chosen);
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

struct Image {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows from the top

    const std::uint8_t* at(std::size_t x, std::size_t y) const { return &rgb[(y * width + x) * 3]; }
};

// The PNG at `path` as RGB on white, read with libpng.
Image read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    png_color white{255, 255, 255};
    if (png_image_finish_read(&png, &white, image.rgb.data(), 0, nullptr) == 0) image.rgb.clear();
    return image;
}

bool is_white(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Pixels in exactly the colour, and pixels that are the colour laid over white at an
// opacity from 0.25 to 0.95, as the density rasters draw it.
struct ColourCount {
    std::size_t exact = 0;
    std::size_t blended = 0;
};

ColourCount count_colour(const Image& image, Rgb colour) {
    ColourCount count;
    const int c[3] = {colour.r, colour.g, colour.b};
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        const int p[3] = {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
        if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) {
            ++count.exact;
            continue;
        }
        // The opacity from the channel that moves most away from white.
        int k = 0;
        for (int j = 1; j < 3; ++j) {
            if (255 - c[j] > 255 - c[k]) k = j;
        }
        const double opacity = static_cast<double>(255 - p[k]) / static_cast<double>(255 - c[k]);
        if (opacity < 0.25 || opacity > 0.95) continue;
        bool on_line = true;
        for (int j = 0; j < 3; ++j) {
            const double expected = 255.0 - opacity * (255.0 - c[j]);
            if (std::abs(expected - p[j]) > 3.0) on_line = false;
        }
        if (on_line) ++count.blended;
    }
    return count;
}

TEST(ReportBrowserTest, ExampleReportRendersWithAllFiguresAndNothingCutOff) {
    const std::optional<std::string> browser = find_browser();
    if (!browser) {
        if (const char* required = std::getenv("CELLCYCLE_REQUIRE_BROWSER");
            required != nullptr && required[0] != '\0') {
            FAIL() << "no chromium on PATH and CHROMIUM unset, but CELLCYCLE_REQUIRE_BROWSER is set";
        }
        GTEST_SKIP() << "no chromium on PATH (set CHROMIUM to a Chromium or Chrome binary)";
    }

    TempDir dir;
    const std::string page = dir.file("example-report.html");
    // Run from the top of the source tree, as the README's example command is, so that
    // the page names the input as a reader of the README would type it.
    std::vector<std::string> shell_args = {"-c", "cd \"$0\" && exec \"$@\"", CELLCYCLE_SOURCE_DIR};
    for (const std::string& word : built_program_command(CELLCYCLE_EXE)) shell_args.push_back(word);
    const std::vector<std::string> run_args = {
        "-i", "examples/sample.csv", "-o", dir.file("out.csv"), "-p", dir.file("pop.txt"),
        "--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "--qc-report", page};
    shell_args.insert(shell_args.end(), run_args.begin(), run_args.end());
    ExeResult run = run_host_program("/bin/sh", shell_args);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::filesystem::path kept = std::filesystem::path(CELLCYCLE_BINARY_DIR) / "report-check";
    std::filesystem::create_directories(kept);
    const std::string png = (kept / "example-report.png").string();
    std::filesystem::remove(png);
    const std::size_t width = 1100;
    const std::size_t height = 2300;
    std::vector<std::string> args = {
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + dir.file("profile"), "--force-color-profile=srgb", "--hide-scrollbars",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "--screenshot=" + png};
    // Chromium's sandbox refuses to start as root; anyone else keeps it.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + page);
    std::filesystem::create_directory(dir.file("profile"));
    ExeResult shot = run_host_program(*browser, args, {{"HOME", dir.path.string()}});
    ASSERT_EQ(shot.status, 0) << shot.err;

    const Image image = read_png(png);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.rgb.size(), width * height * 3);

    // The example's phases: each in its colour as bars and swatches, and the clustered
    // ones also as the graded colour of the density rasters.
    for (Phase phase : {Phase::g1, Phase::s, Phase::g2, Phase::m, Phase::outliers}) {
        SCOPED_TRACE(phase_name(phase));
        const ColourCount count = count_colour(image, population_rgb(population_kind(phase)));
        EXPECT_GE(count.exact, 500u);
        if (phase != Phase::outliers) {
            EXPECT_GE(count.blended, 300u);
        }
    }
    // No colour of a phase that the example does not have.
    for (Phase phase : {Phase::g1_2, Phase::g2m, Phase::s_early, Phase::s_late, Phase::other}) {
        EXPECT_LT(count_colour(image, population_rgb(population_kind(phase))).exact, 20u)
            << phase_name(phase);
    }

    // The page ends above the bottom of the window and nothing reaches its right edge.
    std::size_t dark_rows = 0;
    for (std::size_t y = 0; y < height; ++y) {
        bool white_row = true;
        for (std::size_t x = 0; x < width && white_row; ++x) white_row = is_white(image.at(x, y));
        if (!white_row) dark_rows = y + 1;
    }
    EXPECT_LT(dark_rows, height - 40) << "the page runs past the bottom of the window";
    EXPECT_GT(dark_rows, height / 2) << "the page looks empty";
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = width - 30; x < width; ++x) {
            ASSERT_TRUE(is_white(image.at(x, y))) << "something reaches the right edge at row " << y;
        }
    }
}

}  // namespace
