// The report page as a person sees it: headless Chromium renders the bundled example's
// page to a PNG, and the image is checked for the figures (the phase colours, drawn as
// bars, swatches and density rasters) and for anything cut off. The PNG is kept in the
// build folder (report-check/example-report.png) to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser_shot.h"
#include "report/population_style.h"
#include "test_support.h"

namespace {

using testing_support::browser_required;
using testing_support::built_program_command;
using testing_support::ColourCount;
using testing_support::count_colour;
using testing_support::ExeResult;
using testing_support::find_browser;
using testing_support::Image;
using testing_support::painted_rows;
using testing_support::read_png;
using testing_support::right_margin_clear;
using testing_support::run_host_program;
using testing_support::screenshot_page;
using testing_support::TempDir;

TEST(ReportBrowserTest, ExampleReportRendersWithAllFiguresAndNothingCutOff) {
    const std::optional<std::string> browser = find_browser();
    if (!browser) {
        if (browser_required()) {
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
    const std::size_t width = 1100;
    const std::size_t height = 2300;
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
}

// A page of an FCS input shows the file's facts and the reader's notes in its
// facts list; rendered, it still fits the window's width.
TEST(ReportBrowserTest, FcsReportShowsTheFilesFactsWithNothingCutOff) {
    const std::optional<std::string> browser = find_browser();
    if (!browser) {
        if (browser_required()) {
            FAIL() << "no chromium on PATH and CHROMIUM unset, but CELLCYCLE_REQUIRE_BROWSER is set";
        }
        GTEST_SKIP() << "no chromium on PATH (set CHROMIUM to a Chromium or Chrome binary)";
    }
    TempDir dir;
    const std::string page = dir.file("fcs-report.html");
    const std::string input =
        std::string(CELLCYCLE_SOURCE_DIR) + "/tests/data/fcs/flowio/facscalibur_fcs20_empty_values.fcs";
    const ExeResult run = testing_support::run_exe(
        CELLCYCLE_EXE, {"-i", input, "-o", dir.file("out.csv"), "-p", dir.file("pop.txt"),
                        "--selectedParams", "[FL2-H, FL1-H, FL3-H]", "-r", "7", "--qc-report", page});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.err.find("Note: "), std::string::npos) << run.err;

    const std::filesystem::path kept = std::filesystem::path(CELLCYCLE_BINARY_DIR) / "report-check";
    std::filesystem::create_directories(kept);
    const std::string png = (kept / "fcs-report.png").string();
    const std::size_t width = 1100;
    const std::size_t height = 2400;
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
