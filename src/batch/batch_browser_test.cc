// The overview page as a person sees it: headless Chromium renders the
// summary of a small generated plate with a failed well, and the image is
// checked for the plate maps (each well in the colour of its fraction, the
// failed well crossed out), the density plots in the phases' colours, and for
// anything cut off. The PNG is kept in the build folder
// (batch-check/summary.png) to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/plate_map.h"
#include "browser_shot.h"
#include "page_layout.h"
#include "report/population_style.h"
#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::count_colour;
using testing_support::ExeResult;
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
    REQUIRE_BROWSER(browser);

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

// The overview at a desktop's and a phone's width, as the browser lays it
// out: in every figure (plate maps and thumbnails) no two texts overlap,
// the wells' values one decimal below 10 among them, none runs out of its
// figure, none is drawn smaller than 9 pixels; the page is no wider than the
// screen, the samples' table scrolling in its box where it is; and the
// thumbnails of samples whose values span different ranges stand on the
// same axes: their tick labels at the same places in every figure.
TEST(BatchBrowserTest, OverviewTextIsApartAndTheThumbnailsShareTheirAxesAtBothWidths) {
    REQUIRE_BROWSER(browser);
    TempDir dir;
    const fs::path plate = dir.path / "plate";
    fs::create_directory(plate);
    // Few M cells in some wells (values below 10 with a decimal), a sample
    // of twice the events, and one with heavy tails.
    const std::vector<std::pair<std::string, SampleOptions>> wells = [] {
        std::vector<std::pair<std::string, SampleOptions>> list;
        SampleOptions plain;
        plain.events = 2500;
        for (const char* name : {"p_A01", "p_A02", "p_A03", "p_B01", "p_B02"}) {
            plain.seed += 1;
            list.emplace_back(name, plain);
        }
        SampleOptions more = plain;
        more.events = 5000;
        list.emplace_back("p_C07", more);
        SampleOptions heavy = plain;
        heavy.shape = SampleShape::cauchy;
        list.emplace_back("p_H12", heavy);
        return list;
    }();
    for (const auto& [name, options] : wells) {
        std::ostringstream csv;
        write_sample(csv, options);
        write_file((plate / (name + ".csv")).string(), csv.str());
    }
    const std::string out = dir.file("results");
    const ExeResult run = run_exe(
        CELLCYCLE_BATCH_EXE,
        {"--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "-o", out, plate.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = out + "/summary.html";

    for (std::size_t width : {1400u, 420u}) {
        SCOPED_TRACE(::testing::Message() << width << " pixels wide");
        const std::size_t height = width < 1000 ? 7000 : 3000;
        ExeResult shown;
        const std::optional<testing_support::PageLayout> layout =
            testing_support::page_layout(*browser, page, width, height, dir, &shown);
        ASSERT_TRUE(layout) << shown.err;
        for (const std::string& overlap : testing_support::overlapping_texts(*layout, 0.5)) {
            ADD_FAILURE() << overlap;
        }
        for (const std::string& outside :
             testing_support::texts_outside_their_figure(*layout, 0.5)) {
            ADD_FAILURE() << outside;
        }
        std::size_t decimals = 0;
        for (const testing_support::TextBox& t : layout->texts) {
            EXPECT_GE(t.font, 9.0) << t.text;
            EXPECT_GE(t.smallest_font, 7.5) << t.text;
            if (t.text.size() == 3 && t.text[1] == '.') ++decimals;
        }
        EXPECT_GE(decimals, 1u) << "no well shows a value with a decimal";
        EXPECT_LE(layout->page_width, layout->viewport_width + 0.5)
            << "the page is wider than the screen";
        ASSERT_EQ(layout->scroll_boxes.size(), 1u);
        const testing_support::ScrollBox& table = layout->scroll_boxes[0];
        EXPECT_EQ(table.content_width > table.visible_width + 1, width < 1000);
        // Kept to be looked at: batch-check/overview-1400.png and -420.png.
        const fs::path kept = fs::path(CELLCYCLE_BINARY_DIR) / "batch-check";
        fs::create_directories(kept);
        EXPECT_EQ(testing_support::screenshot_at_width(
                      *browser, page, width, width < 1000 ? 4200 : 2000,
                      (kept / ("overview-" + std::to_string(width) + ".png")).string(), dir)
                      .status,
                  0);

        // Every thumbnail (a figure with a raster) has the same tick labels
        // at the same places relative to its figure.
        std::map<std::size_t, std::vector<std::string>> ticks;
        for (const testing_support::RasterBox& raster : layout->rasters) ticks[raster.figure];
        ASSERT_EQ(ticks.size(), wells.size());
        for (const testing_support::TextBox& t : layout->texts) {
            const auto found = ticks.find(t.figure);
            if (found == ticks.end()) continue;
            const testing_support::Rect& f = layout->figures[t.figure].box;
            std::ostringstream place;
            place << t.text << " at " << std::lround(t.box.left - f.left) << ","
                  << std::lround(t.box.top - f.top);
            found->second.push_back(place.str());
        }
        for (const auto& [figure, labels] : ticks) {
            EXPECT_EQ(labels, ticks.begin()->second) << layout->figures[figure].holder;
        }
    }
}

}  // namespace
