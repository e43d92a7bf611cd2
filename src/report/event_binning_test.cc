#include "report/event_binning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "parallel/thread_limit.h"
#include "report/population_style.h"
#include "table_fixture.h"

namespace {

using testing_support::classified_table;
using testing_support::ClassifiedEvent;

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

TEST(EventBinningTest, CellOfAFraction) {
    EXPECT_EQ(cell_of(0.0, 4), 0u);
    EXPECT_EQ(cell_of(0.2499, 4), 0u);
    EXPECT_EQ(cell_of(0.25, 4), 1u);
    EXPECT_EQ(cell_of(1.0, 4), 3u);  // the high end belongs to the last cell
    EXPECT_EQ(cell_of(-1e-12, 4), std::nullopt);
    EXPECT_EQ(cell_of(1.0000001, 4), std::nullopt);
    EXPECT_EQ(cell_of(missing, 4), std::nullopt);
}

// DNA 0 to 100 in 4 columns (25 each), S marker 1 to 10,000 on a log scale in 2 rows
// (below and above 100).
TEST(EventBinningTest, DensityGridByHand) {
    const std::vector<ClassifiedEvent> events = {
        {{10, 50}, 0, Phase::g1},        // column 0, bottom row
        {{20, 5}, 0, Phase::g1},         // column 0, bottom row
        {{30, 5000}, 1, Phase::s},       // column 1, top row
        {{100, 10000}, 1, Phase::s},     // the far corner: column 3, top row
        {{99, 99}, 2, std::nullopt},     // column 3, bottom row, unnamed
        {{50, 0}, -1, Phase::outliers},  // no logarithm
        {{missing, 50}, -1, Phase::outliers},
        {{150, 50}, -1, Phase::outliers},  // beyond the DNA axis
        {{50, 0.5}, -1, Phase::outliers},  // below the S axis
    };
    const FeatureTable table = classified_table({"DNA", "EdU"}, events);
    const AxisScale x{identity_transform, 0, 100};
    const AxisScale y{log_transform, 0, std::log(10000.0)};
    const DensityGrid grid = bin_density(table.params[0], x, table.params[1], y, table.phase, 4, 2);
    EXPECT_EQ(grid.events.drawn, 5u);
    EXPECT_EQ(grid.events.undrawable, 2u);
    EXPECT_EQ(grid.events.outside, 2u);

    const std::size_t g1 = population_kind(Phase::g1);
    const std::size_t s = population_kind(Phase::s);
    std::uint32_t total = 0;
    for (std::uint32_t c : grid.counts) total += c;
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(grid.count(0, 1, g1), 2u);
    EXPECT_EQ(grid.count(1, 0, s), 1u);
    EXPECT_EQ(grid.count(3, 0, s), 1u);
    EXPECT_EQ(grid.count(3, 1, unnamed_kind), 1u);
}

TEST(EventBinningTest, HistogramByHand) {
    const std::vector<ClassifiedEvent> events = {
        {{0, 1}, 0, Phase::g1},
        {{9.99, 1}, 0, Phase::g1},
        {{10, 1}, 1, Phase::s},
        {{40, 1}, 2, Phase::g2},
        {{40.5, 1}, -1, Phase::outliers},
        {{-1, 1}, -1, Phase::outliers},
        {{missing, 1}, -1, Phase::outliers},
    };
    const FeatureTable table = classified_table({"DNA", "EdU"}, events);
    const HistogramBins h =
        bin_histogram(table.params[0], AxisScale{identity_transform, 0, 40}, table.phase, 4);
    EXPECT_EQ(h.events.drawn, 4u);
    EXPECT_EQ(h.events.outside, 2u);
    EXPECT_EQ(h.events.undrawable, 1u);
    EXPECT_EQ(h.count(0, population_kind(Phase::g1)), 2u);
    EXPECT_EQ(h.count(1, population_kind(Phase::s)), 1u);
    EXPECT_EQ(h.count(3, population_kind(Phase::g2)), 1u);
}

// Splitmix64: the same events on every platform.
double uniform(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}

TEST(EventBinningTest, SameCountsForEveryThreadCount) {
    std::uint64_t state = 17;
    std::vector<ClassifiedEvent> events(200000);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto kind = static_cast<Phase>(i % 10);
        events[i] = {{uniform(state) * 120, std::exp(uniform(state) * 10) - 1}, 0, kind};
    }
    const FeatureTable table = classified_table({"DNA", "EdU"}, events);
    const AxisScale x{identity_transform, 5, 110};
    const AxisScale y{log_transform, 0, 9};
    auto grid_on = [&](std::size_t threads) {
        return with_thread_limit(threads, [&] {
            return bin_density(table.params[0], x, table.params[1], y, table.phase, 160, 120);
        });
    };
    auto histogram_on = [&](std::size_t threads) {
        return with_thread_limit(
            threads, [&] { return bin_histogram(table.params[0], x, table.phase, 100); });
    };
    const DensityGrid one = grid_on(1);
    const HistogramBins one_h = histogram_on(1);
    EXPECT_GT(one.events.outside, 0u);
    EXPECT_GT(one.events.drawn, 100000u);
    for (std::size_t threads : {2u, 8u}) {
        const DensityGrid many = grid_on(threads);
        EXPECT_EQ(many.counts, one.counts);
        EXPECT_EQ(many.events.drawn, one.events.drawn);
        EXPECT_EQ(many.events.outside, one.events.outside);
        EXPECT_EQ(many.events.undrawable, one.events.undrawable);
        EXPECT_EQ(histogram_on(threads).counts, one_h.counts);
    }

    // Without the grid: its counts that are not 0, in index order, and the
    // same events drawn, outside and undrawable, on every thread count.
    std::vector<SparseCount> expected;
    for (std::size_t i = 0; i < one.counts.size(); ++i) {
        if (one.counts[i] > 0) expected.push_back({static_cast<std::uint32_t>(i), one.counts[i]});
    }
    for (std::size_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        const SparseDensity sparse = with_thread_limit(threads, [&] {
            return bin_density_sparse(table.params[0], x, table.params[1], y, table.phase, 160,
                                      120);
        });
        EXPECT_EQ(sparse.width, 160u);
        EXPECT_EQ(sparse.height, 120u);
        EXPECT_EQ(sparse.cells, expected);
        EXPECT_EQ(sparse.events.drawn, one.events.drawn);
        EXPECT_EQ(sparse.events.outside, one.events.outside);
        EXPECT_EQ(sparse.events.undrawable, one.events.undrawable);
    }
}

}  // namespace
