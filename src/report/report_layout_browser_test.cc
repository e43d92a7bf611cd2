// The report page at a desktop's and a phone's width, as a person's browser
// lays it out: no two pieces of a figure's text overlap or run out of their
// figure, the text is drawn at a readable size, nothing is wider than the
// screen but a table that scrolls inside its box, and that box shows a
// shadow at the edge where columns are hidden. Pages of the bundled example,
// of heavy-tailed values, of a narrow S-marker axis (a scatter channel
// selected as S marker: labels of seven characters) and of an FCS file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "browser_shot.h"
#include "page_layout.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::Image;
using testing_support::page_layout;
using testing_support::PageLayout;
using testing_support::read_png;
using testing_support::run_classifier_exe;
using testing_support::screenshot_at_width;
using testing_support::TempDir;
using testing_support::write_file;

// The smallest size, in CSS pixels, of a figure's text and of a superscript power.
constexpr double smallest_text = 10.0;
constexpr double smallest_power = 8.0;

struct PageCase {
    const char* what;
    std::string input;
    std::string params;
};

// Of the rows of `box` (the middle half of its height), the share whose
// pixel three pixels inside its right (or left) edge is a shadow's grey: no
// white, no colour, darker than the page's white by more than text's
// anti-aliasing at a cell's edge gives on its own.
double shadowed_rows(const Image& image, const testing_support::Rect& box, bool right) {
    const auto x = static_cast<std::size_t>(right ? box.right - 4 : box.left + 3);
    const auto first = static_cast<std::size_t>(box.top + (box.bottom - box.top) / 4);
    const auto last = static_cast<std::size_t>(box.bottom - (box.bottom - box.top) / 4);
    std::size_t rows = 0, shadowed = 0;
    for (std::size_t y = first; y < last && y < image.height; ++y, ++rows) {
        const std::uint8_t* p = image.at(x, y);
        const bool grey = std::abs(p[0] - p[1]) <= 3 && std::abs(p[1] - p[2]) <= 3;
        if (grey && p[0] < 236) ++shadowed;
    }
    return rows == 0 ? 0.0 : static_cast<double>(shadowed) / static_cast<double>(rows);
}

std::string sample_file(const TempDir& dir, const std::string& name, SampleOptions options) {
    std::ostringstream csv;
    write_sample(csv, options);
    const std::string path = dir.file(name);
    write_file(path, csv.str());
    return path;
}

TEST(ReportLayoutBrowserTest, FigureTextIsReadableAndApartAtDesktopAndPhoneWidths) {
    REQUIRE_BROWSER(browser);
    TempDir dir;
    SampleOptions heavy;
    heavy.events = 20000;
    heavy.seed = 4;
    heavy.shape = SampleShape::cauchy;
    const std::vector<PageCase> cases = {
        {"the bundled example", std::string(CELLCYCLE_SOURCE_DIR) + "/examples/sample.csv",
         "[DAPI-A, EdU-A, pH3-A]"},
        {"heavy tails", sample_file(dir, "cauchy.csv", heavy), "[DAPI-A, EdU-A, pH3-A]"},
        {"a narrow S-marker axis", std::string(CELLCYCLE_SOURCE_DIR) + "/examples/sample.csv",
         "[DAPI-A, FSC-A, pH3-A]"},
        {"an FCS file",
         std::string(CELLCYCLE_SOURCE_DIR) +
             "/tests/data/fcs/flowio/facscalibur_fcs20_empty_values.fcs",
         "[FL2-H, FL1-H, FL3-H]"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const PageCase& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string page = dir.file("page" + std::to_string(k) + ".html");
        const ExeResult run =
            run_classifier_exe({"-i", c.input, "-o", dir.file("out.csv"), "-p", dir.file("pop.txt"),
                                "--selectedParams", c.params, "-r", "7", "--qc-report", page});
        ASSERT_EQ(run.status, 0) << run.err;
        for (std::size_t width : {1400u, 420u}) {
            SCOPED_TRACE(::testing::Message() << width << " pixels wide");
            const std::size_t height = width < 1000 ? 5600 : 3200;
            ExeResult shown;
            const std::optional<PageLayout> layout =
                page_layout(*browser, page, width, height, dir, &shown);
            ASSERT_TRUE(layout) << shown.err;
            ASSERT_GE(layout->texts.size(), 30u);
            for (const std::string& overlap : testing_support::overlapping_texts(*layout, 0.5)) {
                ADD_FAILURE() << overlap;
            }
            for (const std::string& out :
                 testing_support::texts_outside_their_figure(*layout, 0.5)) {
                ADD_FAILURE() << out;
            }
            for (const testing_support::TextBox& t : layout->texts) {
                EXPECT_GE(t.font, smallest_text) << t.text;
                EXPECT_GE(t.smallest_font, smallest_power) << t.text;
            }
            EXPECT_LE(layout->page_width, layout->viewport_width + 0.5)
                << "the page is wider than the screen";
            // The statistics table scrolls in its box at a phone's width and
            // shows a shadow at the edge that hides columns; at a desktop's
            // width it fits, and no shadow stands there.
            ASSERT_EQ(layout->scroll_boxes.size(), 1u);
            const testing_support::ScrollBox& table = layout->scroll_boxes[0];
            ASSERT_LT(table.box.bottom, static_cast<double>(height)) << "the frame is too short";
            const bool hidden = table.content_width > table.visible_width + 1;
            EXPECT_EQ(hidden, width < 1000);
            const std::string png = dir.file("page.png");
            ASSERT_EQ(screenshot_at_width(*browser, page, width, height, png, dir).status, 0);
            const Image image = read_png(png);
            EXPECT_EQ(shadowed_rows(image, table.box, true) > 0.6, hidden)
                << shadowed_rows(image, table.box, true);
            EXPECT_LT(shadowed_rows(image, table.box, false), 0.1) << "a shadow on the left";
        }
    }
}

}  // namespace
