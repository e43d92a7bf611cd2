// The overview page as a person sees it: headless Chromium renders the
// summary of a small generated plate with a failed well, and the image is
// checked for the plate maps (each well in the colour of its fraction, the
// failed well crossed out), the density plots in the phases' colours, and for
// anything cut off. The PNG is kept in the build folder
// (batch-check/summary.png) to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/plate_map.h"
#include "browser_shot.h"
#include "report/population_style.h"
#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::browser_required;
using testing_support::count_colour;
using testing_support::ExeResult;
using testing_support::find_browser;
using testing_support::Image;
using testing_support::lines_of;
using testing_support::painted_rows;
using testing_support::read_file;
using testing_support::read_png;
using testing_support::right_margin_clear;
using testing_support::run_exe;
using testing_support::screenshot_page;
using testing_support::TempDir;
using testing_support::write_file;

// Percent of the classified events per phase, counted from a result file.
std::map<std::string, double> phase_percents(const std::string& results) {
    std::map<std::string, std::size_t> counts;
    const std::vector<std::string> lines = lines_of(results);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ++counts[lines[i].substr(lines[i].find(',') + 1)];
    const std::size_t classified = lines.size() - 1 - counts["6000"];
    std::map<std::string, double> percents;
    for (const auto& [value, n] : counts) {
        percents[value] = 100.0 * static_cast<double>(n) / static_cast<double>(classified);
    }
    return percents;
}

TEST(BatchBrowserTest, OverviewShowsPlateMapsAndFiguresAndNothingCutOff) {
    const std::optional<std::string> browser = find_browser();
    if (!browser) {
        if (browser_required()) {
            FAIL()
                << "no chromium on PATH and CHROMIUM unset, but CELLCYCLE_REQUIRE_BROWSER is set";
        }
        GTEST_SKIP() << "no chromium on PATH (set CHROMIUM to a Chromium or Chrome binary)";
    }

    TempDir dir;
    const fs::path plate = dir.path / "plate";
    fs::create_directory(plate);
    const std::vector<std::string> good = {"exp_A01", "exp_A02", "exp_B03", "exp_H12"};
    std::uint64_t seed = 21;
    for (const std::string& name : good) {
        SampleOptions options;
        options.events = 2500;
        options.seed = seed++;
        std::ostringstream csv;
        write_sample(csv, options);
        write_file((plate / (name + ".csv")).string(), csv.str());
    }
    write_file((plate / "exp_C05.csv").string(), "EventNumberDP,DAPI-A\n1,2\n");
    const std::string out = dir.file("results");
    const ExeResult run = run_exe(
        CELLCYCLE_BATCH_EXE,
        {"--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "-o", out, plate.string()});
    ASSERT_EQ(run.status, 1) << run.err;

    const fs::path kept = fs::path(CELLCYCLE_BINARY_DIR) / "batch-check";
    fs::create_directories(kept);
    const std::string png = (kept / "summary.png").string();
    const std::size_t width = 1300;
    const std::size_t height = 1500;
    const ExeResult shot =
        screenshot_page(*browser, out + "/summary.html", width, height, png, dir);
    ASSERT_EQ(shot.status, 0) << shot.err;
    const Image image = read_png(png);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);

    // Each well of the G1 map in the colour of its G1 fraction (gate 1000) on
    // the map's scale, as the result files give it.
    std::vector<double> g1;
    for (const std::string& name : good) {
        g1.push_back(phase_percents(read_file(out + "/" + name + ".results.csv"))["1000"]);
    }
    const double top = scale_top(*std::max_element(g1.begin(), g1.end()));
    for (std::size_t k = 0; k < good.size(); ++k) {
        SCOPED_TRACE(good[k]);
        EXPECT_GE(count_colour(image, scale_colour(g1[k] / top)).exact, 150u);
    }
    // The failed well crossed out on each of the four maps.
    EXPECT_GE(count_colour(image, Rgb{0xb0, 0x00, 0x20}).exact, 4u * 8u);

    // The density plots: every phase of the samples in its colour, graded.
    for (Phase phase : {Phase::g1, Phase::s, Phase::g2, Phase::m}) {
        SCOPED_TRACE(phase_name(phase));
        EXPECT_GE(count_colour(image, population_rgb(population_kind(phase))).blended, 300u);
    }

    // The DNA model's three columns, on their grey, beside the clusters' fractions.
    EXPECT_GE(count_colour(image, Rgb{0xf6, 0xf6, 0xf6}).exact, 3u * 5u * 300u);
    // Every code the table shows is explained under it.
    const std::string html = read_file(out + "/summary.html");
    const std::string tsv = read_file(out + "/summary.tsv");
    for (const std::string code : {"m-not-high", "m-marker-differs", "dna-model-differs",
                                   "saturation", "g1-g2-not-separated", "g1-cv-high"}) {
        EXPECT_EQ(tsv.find(code) != std::string::npos,
                  html.find("<dt>" + code + "</dt>") != std::string::npos)
            << code;
    }

    const std::size_t rows = painted_rows(image);
    EXPECT_LT(rows, height - 40) << "the page runs past the bottom of the window";
    EXPECT_GT(rows, height / 3) << "the page looks empty";
    EXPECT_TRUE(right_margin_clear(image, 20)) << "something reaches the right edge";
}

}  // namespace
