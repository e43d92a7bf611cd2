// The report page as a person sees it: headless Chromium renders the bundled example's
// page to a PNG, and the image is checked for the figures (the phase colours, drawn as
// bars, swatches and density rasters) and for anything cut off. The PNG is kept in the
// build folder (report-check/example-report.png) to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "browser_shot.h"
#include "report/population_style.h"
#include "sample.h"
#include "test_support.h"

namespace {

// The verdict box's frames and the warning box's background (report_html.cc).
constexpr Rgb calm_frame{0x2e, 0x7d, 0x32};
constexpr Rgb warning_frame{0xb3, 0x59, 0x00};
constexpr Rgb warning_background{0xff, 0xf7, 0xe6};

using testing_support::built_program_command;
using testing_support::ColourCount;
using testing_support::count_colour;
using testing_support::ExeResult;
using testing_support::Image;
using testing_support::painted_rows;
using testing_support::read_file;
using testing_support::read_png;
using testing_support::right_margin_clear;
using testing_support::run_classifier_exe;
using testing_support::run_host_program;
using testing_support::screenshot_page;
using testing_support::TempDir;
using testing_support::without_groups;
using testing_support::write_file;

TEST(ReportBrowserTest, ExampleReportRendersWithAllFiguresAndNothingCutOff) {
    REQUIRE_BROWSER(browser);

    TempDir dir;
    const std::string page = dir.file("example-report.html");
    // Run from the top of the source tree, as the README's example command is, so that
    // the page names the input as a reader of the README would type it.
    std::vector<std::string> shell_args = {"-c", "cd \"$0\" && exec \"$@\"", CELLCYCLE_SOURCE_DIR};
    for (const std::string& word : built_program_command(CELLCYCLE_EXE)) shell_args.push_back(word);
    const std::vector<std::string> run_args = {"-i",
                                               "examples/sample.csv",
                                               "-o",
                                               dir.file("out.csv"),
                                               "-p",
                                               dir.file("pop.txt"),
                                               "--selectedParams",
                                               "[DAPI-A, EdU-A, pH3-A]",
                                               "-r",
                                               "7",
                                               "--qc-report",
                                               page};
    shell_args.insert(shell_args.end(), run_args.begin(), run_args.end());
    ExeResult run = run_host_program("/bin/sh", shell_args);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::filesystem::path kept = std::filesystem::path(CELLCYCLE_BINARY_DIR) / "report-check";
    std::filesystem::create_directories(kept);
    const std::string png = (kept / "example-report.png").string();
    const std::size_t width = 1100;
    const std::size_t height = 3000;
    ExeResult shot = screenshot_page(*browser, page, width, height, png, dir);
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
    const std::size_t dark_rows = painted_rows(image);
    EXPECT_LT(dark_rows, height - 40) << "the page runs past the bottom of the window";
    EXPECT_GT(dark_rows, height / 2) << "the page looks empty";
    EXPECT_TRUE(right_margin_clear(image, 30)) << "something reaches the right edge";

    // The bundled example raises no warning: the calm box's green frame, no orange one.
    EXPECT_GE(count_colour(image, calm_frame).exact, 2000u);
    EXPECT_LT(count_colour(image, warning_frame).exact, 20u);

    // What the figures draw over the events (the DNA model's curve, the peak
    // marks, the naming's reference lines) is seen: the same page without it
    // differs in many pixels, and nearly all of them are darker with it.
    const std::string html = read_file(page);
    const std::string bare_page = dir.file("example-bare.html");
    write_file(bare_page, without_groups(html, {"dna-model", "naming-references"}));
    ASSERT_NE(html, read_file(bare_page));
    const std::string bare_png = dir.file("example-bare.png");
    ASSERT_EQ(screenshot_page(*browser, bare_page, width, height, bare_png, dir).status, 0);
    const Image bare = read_png(bare_png);
    ASSERT_EQ(bare.rgb.size(), image.rgb.size());
    std::size_t changed = 0, darker = 0;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* with = image.at(x, y);
            const std::uint8_t* without = bare.at(x, y);
            if (with[0] == without[0] && with[1] == without[1] && with[2] == without[2]) continue;
            ++changed;
            if (with[0] + with[1] + with[2] < without[0] + without[1] + without[2]) ++darker;
        }
    }
    EXPECT_GE(changed, 3000u);
    EXPECT_GE(darker, changed * 8 / 10);
}

// A generated sample whose saturated events took a phase name: the box is the
// warning's, orange, and names the saturation.
TEST(ReportBrowserTest, ASaturatedSampleShowsItsWarningBox) {
    REQUIRE_BROWSER(browser);
    TempDir dir;
    SampleOptions options;
    options.events = 5000;
    options.seed = 3;
    options.shape = SampleShape::saturated_5;
    std::ostringstream csv;
    write_sample(csv, options);
    write_file(dir.file("saturated.csv"), csv.str());
    const std::string page = dir.file("saturated.html");
    ExeResult run = run_classifier_exe({"-i", dir.file("saturated.csv"), "-o", dir.file("out.csv"),
                                        "-p", dir.file("pop.txt"), "--selectedParams",
                                        "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "--qc-report", page});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(read_file(page).find("data-code=\"saturation\""), std::string::npos);
    const std::string png = dir.file("saturated.png");
    ASSERT_EQ(screenshot_page(*browser, page, 1100, 1600, png, dir).status, 0);
    const Image image = read_png(png);
    EXPECT_GE(count_colour(image, warning_frame).exact, 2000u);
    EXPECT_GE(count_colour(image, warning_background).exact, 100000u);
    EXPECT_LT(count_colour(image, calm_frame).exact, 20u);
}

// A page of an FCS input shows the file's facts and the reader's notes in its
// facts list; rendered, it still fits the window's width.
TEST(ReportBrowserTest, FcsReportShowsTheFilesFactsWithNothingCutOff) {
    REQUIRE_BROWSER(browser);
    TempDir dir;
    const std::string page = dir.file("fcs-report.html");
    const std::string input = std::string(CELLCYCLE_SOURCE_DIR) +
                              "/tests/data/fcs/flowio/facscalibur_fcs20_empty_values.fcs";
    const ExeResult run = testing_support::run_exe(
        CELLCYCLE_EXE,
        {"-i", input, "-o", dir.file("out.csv"), "-p", dir.file("pop.txt"), "--selectedParams",
         "[FL2-H, FL1-H, FL3-H]", "-r", "7", "--qc-report", page});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("Note: "), std::string::npos) << run.err;

    const std::filesystem::path kept = std::filesystem::path(CELLCYCLE_BINARY_DIR) / "report-check";
    std::filesystem::create_directories(kept);
    const std::string png = (kept / "fcs-report.png").string();
    const std::size_t width = 1100;
    const std::size_t height = 3600;
    ExeResult shot = screenshot_page(*browser, page, width, height, png, dir);
    ASSERT_EQ(shot.status, 0) << shot.err;
    const Image image = read_png(png);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    const std::size_t dark_rows = painted_rows(image);
    EXPECT_LT(dark_rows, height - 40) << "the page runs past the bottom of the window";
    EXPECT_GT(dark_rows, height / 2) << "the page looks empty";
    EXPECT_TRUE(right_margin_clear(image, 30)) << "something reaches the right edge";
}

}  // namespace
