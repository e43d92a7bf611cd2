#include "report/density_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/population_style.h"
#include "table_fixture.h"

namespace {

using testing_support::classified_table;
using testing_support::ClassifiedEvent;

const std::uint8_t* pixel_at(const RgbaImage& image, std::size_t column, std::size_t row) {
    return image.pixels.data() + (row * image.width + column) * 4;
}

void put(DensityGrid& grid, std::size_t column, std::size_t row, std::size_t kind,
         std::uint32_t count) {
    grid.counts[(row * grid.width + column) * population_kinds + kind] = count;
}

TEST(DensityFigureTest, EachCellInTheColourOfItsLargestPopulation) {
    DensityGrid grid;
    grid.width = 3;
    grid.height = 2;
    grid.counts.assign(3 * 2 * population_kinds, 0);
    const std::size_t g1 = population_kind(Phase::g1);
    const std::size_t s = population_kind(Phase::s);
    const std::size_t out = population_kind(Phase::outliers);
    put(grid, 0, 0, g1, 3);   // G1's densest cell: full colour
    put(grid, 1, 0, g1, 1);   // one G1 event: 0.5 + 0.5 log 2 / log 4 = 0.75
    put(grid, 1, 0, out, 1);  //   beside one outlier: G1 comes first
    put(grid, 2, 0, s, 2);    // two S events beat one G1 event
    put(grid, 2, 0, g1, 1);
    put(grid, 0, 1, out, 1);  // the outliers' densest cell: full grey
    const RgbaImage image = density_pixels(grid);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);

    struct Expected {
        std::size_t column, row;
        std::size_t kind;
        std::uint8_t opacity;
    };
    const std::vector<Expected> cells = {
        {0, 0, g1, 255},
        {1, 0, g1, 191},
        {2, 0, s, 255},
        {0, 1, out, 255},
    };
    for (const Expected& e : cells) {
        SCOPED_TRACE(::testing::Message() << "cell " << e.column << "," << e.row);
        const std::uint8_t* p = pixel_at(image, e.column, e.row);
        const Rgb colour = population_rgb(e.kind);
        EXPECT_EQ(p[0], colour.r);
        EXPECT_EQ(p[1], colour.g);
        EXPECT_EQ(p[2], colour.b);
        EXPECT_EQ(p[3], e.opacity);
    }
    for (std::size_t column : {1u, 2u}) EXPECT_EQ(pixel_at(image, column, 1)[3], 0) << column;
}

TEST(DensityFigureTest, FigureHoldsTheRasterAndNamesItsAxes) {
    std::vector<ClassifiedEvent> events;
    for (int i = 0; i < 300; ++i) {
        events.push_back({{100.0 + i % 7, 10.0 + i % 5, 3}, 0, Phase::g1});
        events.push_back({{150.0 + i % 9, 1000.0 + i % 11, 3}, 1, Phase::s});
    }
    events.push_back({{120, 0, 3}, -1, Phase::outliers});
    const FeatureTable table = classified_table({"DAPI <A>", "EdU-A", "pH3-A"}, events);
    const FigureDrawing drawing =
        density_figure(table, dna_s_marker_axes(table.transforms), FigureSize{480, 360});
    EXPECT_EQ(drawing.events.drawn, 600u);
    EXPECT_EQ(drawing.events.undrawable, 1u);
    EXPECT_EQ(drawing.y.transform, log_transform);
    EXPECT_EQ(drawing.x.transform, identity_transform);
    const std::string& svg = drawing.svg;
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    EXPECT_NE(svg.find("href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    EXPECT_NE(svg.find("DAPI &lt;A&gt; (DNA, linear)"), std::string::npos);
    EXPECT_NE(svg.find("EdU-A (S marker, log scale)"), std::string::npos);
    EXPECT_EQ(svg.find("DAPI <A>"), std::string::npos);
    // The S marker spans 10 to 1,010: decades 10^1 to 10^3 labelled.
    EXPECT_NE(svg.find(">10<tspan"), std::string::npos);

    const FigureDrawing mitosis =
        density_figure(table, dna_mitosis_axes(table.transforms), FigureSize{240, 180});
    EXPECT_NE(mitosis.svg.find("pH3-A (mitosis marker, log scale)"), std::string::npos);
    EXPECT_NE(mitosis.svg.find("width=\"240\" height=\"180\""), std::string::npos);
    EXPECT_EQ(mitosis.events.drawn, 601u);
}

}  // namespace
