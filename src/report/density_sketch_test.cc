#include "report/density_sketch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "report/column_values.h"
#include "table_fixture.h"

namespace {

using testing_support::ClassifiedEvent;

// G1 at DNA 90 to 110, G2 at 190 to 210, both low in the S marker, S
// between them and high; DNA spread by `scale`. Uniform draws from the
// generator's own bits, the same with every standard library.
FeatureTable cycling_table(double scale, std::uint32_t seed) {
    std::mt19937 bits(seed);
    const auto uniform = [&](double low, double high) {
        return low + (high - low) * static_cast<double>(bits()) / 4294967296.0;
    };
    std::vector<ClassifiedEvent> events;
    for (int i = 0; i < 3000; ++i) {
        events.push_back({{scale * uniform(90, 110), uniform(10, 30)}, 0, Phase::g1});
    }
    for (int i = 0; i < 1000; ++i) {
        events.push_back({{scale * uniform(110, 190), uniform(500, 2000)}, 1, Phase::s});
    }
    for (int i = 0; i < 800; ++i) {
        events.push_back({{scale * uniform(190, 210), uniform(10, 30)}, 2, Phase::g2});
    }
    return testing_support::classified_table({"DAPI-A", "EdU-A"}, events);
}

// The text of a figure without its raster.
std::string without_raster(const std::string& svg) {
    const std::size_t from = svg.find("href=\"data:");
    const std::size_t to = svg.find('"', from + 6);
    return svg.substr(0, from) + svg.substr(to + 1);
}

// Drawn over its own axes, a sketch counts its events as the figure drawn
// from the events does; over wider axes it loses none, over narrower ones
// exactly those beyond them; one sketch's axes joined with another's hold
// both.
TEST(DensitySketchTest, EventsAreKeptOverWiderAxesAndCountedOutsideNarrowerOnes) {
    const FeatureTable table = cycling_table(1.0, 3);
    const FigureAxes axes = dna_s_marker_axes(table.transforms);
    const DensitySketch sketch = density_sketch(table, axes);
    const FigureSize size{300, 225};
    const FigureDrawing direct = density_figure(table, axes, size);
    EXPECT_EQ(sketch.x, direct.x);
    EXPECT_EQ(sketch.y, direct.y);
    EXPECT_LE(sketch.cells.size(), table.num_events);

    const FigureDrawing own = sketch_figure(sketch, sketch.x, sketch.y, size);
    EXPECT_EQ(own.events.drawn, direct.events.drawn);
    EXPECT_EQ(own.events.outside, direct.events.outside);
    EXPECT_EQ(own.events.undrawable, direct.events.undrawable);
    EXPECT_EQ(without_raster(own.svg), without_raster(direct.svg));

    AxisScale wider = sketch.x;
    wider.low -= 50.0;
    wider.high += 300.0;
    const FigureDrawing wide = sketch_figure(sketch, wider, sketch.y, size);
    EXPECT_EQ(wide.events.drawn, direct.events.drawn);
    EXPECT_EQ(wide.area.width, own.area.width);

    // Up to DNA 150: G1 and the S cells below 150 drawn, the rest outside.
    AxisScale narrower = sketch.x;
    narrower.high = 150.0;
    const FigureDrawing narrow = sketch_figure(sketch, narrower, sketch.y, size);
    std::size_t beyond = 0;
    for (std::size_t i = 0; i < table.num_events; ++i) {
        if (column_value(table.params[0], i) > 150.0) ++beyond;
    }
    EXPECT_NEAR(static_cast<double>(narrow.events.outside),
                static_cast<double>(direct.events.outside + beyond), 30.0);
    EXPECT_EQ(narrow.events.drawn + narrow.events.outside,
              direct.events.drawn + direct.events.outside);

    // Up to an S marker of 100: the S cells (1,000, all above 500) outside.
    AxisScale lower = sketch.y;
    lower.high = std::log(100.0);
    ASSERT_EQ(lower.transform, log_transform);
    EXPECT_EQ(sketch_figure(sketch, sketch.x, lower, size).events.outside,
              direct.events.outside + 1000);

    const DensitySketch larger = density_sketch(cycling_table(1.6, 4), axes);
    const std::vector<AxisScale> both = {sketch.x, larger.x};
    const AxisScale shared = shared_axis(both);
    EXPECT_EQ(shared.low, std::min(sketch.x.low, larger.x.low));
    EXPECT_EQ(shared.high, std::max(sketch.x.high, larger.x.high));
    EXPECT_EQ(shared.transform, sketch.x.transform);
    EXPECT_EQ(sketch_figure(larger, shared, larger.y, size).events.drawn,
              sketch_figure(larger, larger.x, larger.y, size).events.drawn);
    EXPECT_EQ(shared_axis({}), AxisScale{});
}

}  // namespace
