#include "batch/thumbnails.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "report/density_sketch.h"
#include "table_fixture.h"

namespace {

using testing_support::ClassifiedEvent;

// G1 and G2 peaks with S between, DNA and S marker spread by the factors.
FeatureTable sample_table(double dna_scale, double s_scale, std::uint32_t seed) {
    std::mt19937 bits(seed);
    const auto uniform = [&](double low, double high) {
        return low + (high - low) * static_cast<double>(bits()) / 4294967296.0;
    };
    std::vector<ClassifiedEvent> events;
    for (int i = 0; i < 2000; ++i) {
        events.push_back({{dna_scale * uniform(90, 110), s_scale * uniform(10, 30)}, 0, Phase::g1});
        if (i % 2 == 0) {
            events.push_back(
                {{dna_scale * uniform(110, 190), s_scale * uniform(500, 2000)}, 1, Phase::s});
        }
        if (i % 3 == 0) {
            events.push_back(
                {{dna_scale * uniform(190, 210), s_scale * uniform(10, 30)}, 2, Phase::g2});
        }
    }
    return testing_support::classified_table({"DAPI-A", "EdU-A"}, events);
}

// A figure's text: its axes, ticks and titles, without the raster.
std::string frame_of(const std::string& svg) {
    const std::size_t from = svg.find("href=\"data:");
    const std::size_t to = svg.find('"', from + 6);
    return svg.substr(0, from) + svg.substr(to + 1);
}

// Samples whose values span different ranges are drawn over one pair of
// axes: every thumbnail's frame, ticks and labels are the same, where each
// sample's own axes differ; a failed sample's outcome is left as it was.
TEST(ThumbnailsTest, SamplesOfDifferentRangesShareTheirAxes) {
    const std::vector<FeatureTable> tables = {sample_table(1.0, 1.0, 1), sample_table(2.5, 1.0, 2),
                                              sample_table(1.0, 20.0, 3)};
    std::vector<SampleOutcome> outcomes;
    std::vector<std::string> own;
    for (const FeatureTable& table : tables) {
        SampleOutcome outcome;
        outcome.ok = true;
        outcome.sketch = density_sketch(table, dna_s_marker_axes(table.transforms));
        own.push_back(frame_of(
            sketch_figure(*outcome.sketch, outcome.sketch->x, outcome.sketch->y, thumbnail_size)
                .svg));
        outcomes.push_back(std::move(outcome));
    }
    SampleOutcome failed;
    failed.failure = "gone";
    outcomes.insert(outcomes.begin() + 1, failed);
    EXPECT_NE(own[0], own[1]);
    EXPECT_NE(own[0], own[2]);

    draw_thumbnails(outcomes);
    EXPECT_TRUE(outcomes[1].figure.empty());
    for (std::size_t k : {0u, 2u, 3u}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(outcomes[k].sketch);
        ASSERT_TRUE(outcomes[k].figure.starts_with("<svg")) << outcomes[k].figure.substr(0, 40);
        EXPECT_EQ(frame_of(outcomes[k].figure), frame_of(outcomes[0].figure));
    }
    // The shared DNA axis reaches the second sample's G2 peak (DNA 475 to
    // 525): its tick labels go past 400.
    EXPECT_NE(outcomes[0].figure.find(">400<"), std::string::npos);
}

}  // namespace
