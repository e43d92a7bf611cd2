#include "report/sample_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cluster/cluster.h"
#include "report/population_style.h"
#include "table_fixture.h"

namespace {

using testing_support::add_events;
using testing_support::classified_table;
using testing_support::ClassifiedEvent;
using testing_support::cluster_events;

constexpr double missing = std::numeric_limits<double>::quiet_NaN();
constexpr int outlier = -1;

// A row of the expected statistics, all computed by hand.
struct ExpectedRow {
    std::optional<Phase> phase;  // none: an unnamed cluster
    int cluster;
    std::size_t clusters;
    std::size_t events;
    double percent_of_all;
    std::optional<double> percent_of_classified;
    std::size_t dna_values;
    double dna_mean;
    double dna_median;
    std::optional<double> dna_cv;
    std::optional<double> dna_robust_cv;
};

struct StatisticsCase {
    const char* what;
    FeatureTable table;
    std::vector<ExpectedRow> rows;
    std::size_t clusters;
    std::size_t min_cluster_size;
    std::size_t clusterable;
    std::size_t s_marker_nonpositive;
    std::vector<std::size_t> missing_per_parameter;
    std::size_t events_with_missing;
    std::optional<double> g2_g1_ratio;
    std::optional<Phase> g2_g1_numerator;
    std::optional<double> s_fraction;
    std::optional<double> m_fraction;
};

void expect_near(const std::optional<double>& actual, const std::optional<double>& expected,
                 const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-4);
    }
}

// G1 DNA 90, 100, 110: mean 100, SD 10, CV 10%; 15.87th percentile at h = 0.3174,
// 93.174; 84.13th at h = 1.6826, 106.826; robust CV (106.826 - 93.174) / 2 / 100.
const std::vector<double> g1_dna{90, 100, 110};
constexpr double g1_robust_cv = 6.826;

StatisticsCase clean_three_parameters() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events(g1_dna, {10, 5}, 0, Phase::g1));
    add_events(events, cluster_events({140, 150, 160}, {1000, 5}, 1, Phase::s));
    add_events(events, cluster_events({190, 200, 210}, {10, 5}, 2, Phase::g2));
    add_events(events, cluster_events({195, 205}, {10, 900}, 3, Phase::m));
    events.push_back({{50, 10, 5}, outlier, Phase::outliers});
    // 12 events, 11 classified; m = floor(sqrt(36)) = 6.
    return {"a clean G1/S/G2/M sample",
            classified_table({"DAPI-A", "EdU-A", "pH3-A"}, events),
            {
                {Phase::g1, -1, 1, 3, 25.0, 300.0 / 11, 3, 100, 100, 10.0, g1_robust_cv},
                {Phase::s, -1, 1, 3, 25.0, 300.0 / 11, 3, 150, 150, 100.0 * 10 / 150,
                 100.0 * 6.826 / 150},
                {Phase::g2, -1, 1, 3, 25.0, 300.0 / 11, 3, 200, 200, 5.0, 100.0 * 6.826 / 200},
                // M: 195 and 205, SD sqrt(50); percentiles at h = 0.1587 and 0.8413.
                {Phase::m, -1, 1, 2, 200.0 / 12, 200.0 / 11, 2, 200, 200,
                 100.0 * std::sqrt(50.0) / 200, 100.0 * (203.413 - 196.587) / 2 / 200},
                {Phase::outliers, -1, 0, 1, 100.0 / 12, std::nullopt, 1, 50, 50, std::nullopt,
                 std::nullopt},
            },
            4,
            6,
            12,
            0,
            {0, 0, 0},
            0,
            2.0,
            Phase::g2,
            300.0 / 11,
            200.0 / 11};
}

StatisticsCase two_parameters() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events({100, 100}, {10}, 0, Phase::g1));
    add_events(events, cluster_events({190, 190}, {10}, 1, Phase::g2m));
    add_events(events, cluster_events({150, 150, 150, 150}, {900}, 2, Phase::s));
    // 8 events by 2: m = 4; no outlier, so the shares of all and of classified agree.
    return {"two parameters: G2M over G1, no M fraction",
            classified_table({"DNA", "EdU"}, events),
            {
                {Phase::g1, -1, 1, 2, 25.0, 25.0, 2, 100, 100, 0.0, 0.0},
                {Phase::s, -1, 1, 4, 50.0, 50.0, 4, 150, 150, 0.0, 0.0},
                {Phase::g2m, -1, 1, 2, 25.0, 25.0, 2, 190, 190, 0.0, 0.0},
            },
            3,
            4,
            8,
            0,
            {0, 0},
            0,
            1.9,
            Phase::g2m,
            50.0,
            std::nullopt};
}

StatisticsCase all_outliers() {
    std::vector<ClassifiedEvent> events;
    for (double dna : {10.0, 20.0, 30.0, 40.0})
        events.push_back({{dna, 5}, outlier, Phase::outliers});
    // 4 by 2: m = 2. No cluster: nothing is classified, no fraction or ratio.
    return {"every event an outlier",
            classified_table({"DNA", "EdU"}, events),
            {
                // Mean 25, SD sqrt(500/3); quantiles at h = 0.4761 and 2.5239.
                {Phase::outliers, -1, 0, 4, 100.0, std::nullopt, 4, 25, 25,
                 100.0 * std::sqrt(500.0 / 3) / 25, 100.0 * (35.239 - 14.761) / 2 / 25},
            },
            0,
            2,
            4,
            0,
            {0, 0},
            0,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt};
}

StatisticsCase other_clusters() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events(g1_dna, {10}, 0, Phase::g1));
    add_events(events, cluster_events({120, 120}, {10}, 1, Phase::other));
    add_events(events, cluster_events({300}, {10}, 2, Phase::other));
    // 6 by 2: m = 3. Both Other clusters share one row.
    return {"two clusters named Other",
            classified_table({"DNA", "EdU"}, events),
            {
                {Phase::g1, -1, 1, 3, 50.0, 50.0, 3, 100, 100, 10.0, g1_robust_cv},
                // 120, 120, 300: mean 180, SD sqrt((3600 + 3600 + 14400) / 2); 84.13th at
                // h = 1.6826: 120 + 0.6826 * 180.
                {Phase::other, -1, 2, 3, 50.0, 50.0, 3, 180, 120, 100.0 * std::sqrt(10800.0) / 180,
                 100.0 * (0.6826 * 180) / 2 / 120},
            },
            3,
            3,
            6,
            0,
            {0, 0},
            0,
            std::nullopt,
            std::nullopt,
            0.0,
            std::nullopt};
}

StatisticsCase unnamed_clusters() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events({200, 200}, {10, 1, 1}, 2, std::nullopt));
    add_events(events, cluster_events(g1_dna, {10, 1, 1}, 0, Phase::g1));
    add_events(events, cluster_events({400}, {10, 1, 1}, 1, std::nullopt));
    events.push_back({{50, 10, 1, 1}, outlier, Phase::outliers});
    // 7 by 4: m = 5. Each unnamed cluster is a row of its own, by label, before Outliers.
    return {
        "clusters that no rule named",
        classified_table({"DNA", "EdU", "pH3", "Ki67"}, events),
        {
            {Phase::g1, -1, 1, 3, 300.0 / 7, 50.0, 3, 100, 100, 10.0, g1_robust_cv},
            {std::nullopt, 1, 1, 1, 100.0 / 7, 100.0 / 6, 1, 400, 400, std::nullopt, std::nullopt},
            {std::nullopt, 2, 1, 2, 200.0 / 7, 200.0 / 6, 2, 200, 200, 0.0, 0.0},
            {Phase::outliers, -1, 0, 1, 100.0 / 7, std::nullopt, 1, 50, 50, std::nullopt,
             std::nullopt},
        },
        3,
        5,
        7,
        0,
        {0, 0, 0, 0},
        0,
        std::nullopt,
        std::nullopt,
        0.0,
        std::nullopt};
}

StatisticsCase zeros_in_the_s_marker() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events(g1_dna, {10}, 0, Phase::g1));
    add_events(events, cluster_events({150, 150}, {800}, 1, Phase::s));
    events.push_back({{60, 0}, outlier, Phase::outliers});
    events.push_back({{70, -3}, outlier, Phase::outliers});
    events.push_back({{80, -0.0}, outlier, Phase::outliers});
    events.push_back({{missing, 0}, outlier, Phase::outliers});
    events.push_back({{90, missing}, outlier, Phase::outliers});
    // 10 by 2: m = 4. Four S values of 0 or below (one beside a missing DNA value), two
    // events with a missing value; five clusterable. The outliers' DNA statistics
    // count their four DNA values: 60, 70, 80, 90.
    return {"zeros and missing values in the S marker",
            classified_table({"DNA", "EdU"}, events),
            {
                {Phase::g1, -1, 1, 3, 30.0, 60.0, 3, 100, 100, 10.0, g1_robust_cv},
                {Phase::s, -1, 1, 2, 20.0, 40.0, 2, 150, 150, 0.0, 0.0},
                {Phase::outliers, -1, 0, 5, 50.0, std::nullopt, 4, 75, 75,
                 100.0 * std::sqrt(500.0 / 3) / 75, 100.0 * (85.239 - 64.761) / 2 / 75},
            },
            2,
            4,
            5,
            4,
            {1, 1},
            2,
            std::nullopt,
            std::nullopt,
            40.0,
            std::nullopt};
}

TEST(SampleStatisticsTest, MatchesTheHandComputedFigures) {
    const std::vector<StatisticsCase> cases = {
        clean_three_parameters(), two_parameters(),   all_outliers(),
        other_clusters(),         unnamed_clusters(), zeros_in_the_s_marker(),
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleStatistics s = sample_statistics(c.table);
        EXPECT_EQ(s.events, c.table.num_events);
        EXPECT_EQ(s.parameter_names.size(), c.table.params.size());
        EXPECT_EQ(s.clusters, c.clusters);
        EXPECT_EQ(s.min_cluster_size, c.min_cluster_size);
        EXPECT_EQ(s.clusterable, c.clusterable);
        EXPECT_EQ(s.s_marker_nonpositive, c.s_marker_nonpositive);
        EXPECT_EQ(s.missing_per_parameter, c.missing_per_parameter);
        EXPECT_EQ(s.events_with_missing, c.events_with_missing);
        expect_near(s.g2_g1_ratio, c.g2_g1_ratio, "G2/G1 ratio");
        EXPECT_EQ(s.g2_g1_numerator, c.g2_g1_numerator);
        expect_near(s.s_fraction, c.s_fraction, "S fraction");
        expect_near(s.m_fraction, c.m_fraction, "M fraction");
        // G2 and M together: the hand-computed shares of the G2, G2M and M rows.
        std::optional<double> g2m;
        if (c.s_fraction) {
            g2m = 0.0;
            for (const ExpectedRow& e : c.rows) {
                if (e.phase == Phase::g2 || e.phase == Phase::g2m || e.phase == Phase::m) {
                    *g2m += e.percent_of_classified.value_or(0.0);
                }
            }
        }
        expect_near(s.g2m_fraction, g2m, "G2 and M fraction");

        ASSERT_EQ(s.populations.size(), c.rows.size());
        std::size_t total = 0;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            const ExpectedRow& e = c.rows[r];
            const PopulationStatistics& p = s.populations[r];
            SCOPED_TRACE(::testing::Message() << "row " << r);
            EXPECT_EQ(p.kind, population_kind(e.phase));
            EXPECT_EQ(p.cluster, e.cluster);
            EXPECT_EQ(p.clusters, e.clusters);
            EXPECT_EQ(p.events, e.events);
            EXPECT_NEAR(p.percent_of_all, e.percent_of_all, 1e-9);
            expect_near(p.percent_of_classified, e.percent_of_classified, "% of classified");
            EXPECT_EQ(p.dna.count, e.dna_values);
            EXPECT_NEAR(p.dna.mean, e.dna_mean, 1e-9);
            EXPECT_NEAR(p.dna.median, e.dna_median, 1e-9);
            expect_near(p.dna_cv, e.dna_cv, "CV");
            expect_near(p.dna_robust_cv, e.dna_robust_cv, "robust CV");
            total += p.events;
        }
        EXPECT_EQ(total, s.events);
        EXPECT_EQ(s.outliers + s.classified, s.events);
    }
}

TEST(SampleStatisticsTest, IntegerColumnsCountAsTheirValues) {
    FeatureTable table =
        classified_table({"DNA", "EdU"}, cluster_events(g1_dna, {10}, 0, Phase::g1));
    for (Column& column : table.params) {
        column.type = ColumnType::integer;
        for (double x : column.doubles) column.integers.push_back(static_cast<std::int64_t>(x));
        column.doubles.clear();
    }
    table.params[1].integers[2] = 0;
    const SampleStatistics s = sample_statistics(table);
    EXPECT_EQ(s.s_marker_nonpositive, 1u);
    EXPECT_EQ(s.clusterable, 2u);
    ASSERT_EQ(s.populations.size(), 1u);
    EXPECT_NEAR(*s.populations[0].dna_cv, 10.0, 1e-9);
}

// Of the S-marker values without a logarithm, those of exactly 0 (either
// sign); under the arcsinh scale every value has one.
TEST(SampleStatisticsTest, ZeroSMarkerValuesAreCountedApart) {
    FeatureTable table = zeros_in_the_s_marker().table;
    const SampleStatistics logged = sample_statistics(table);
    EXPECT_EQ(logged.s_marker_nonpositive, 4u);
    EXPECT_EQ(logged.s_marker_zero, 3u);  // 0, -0.0, and 0 beside a missing DNA value
    table.transforms[Role::s_marker] = arcsinh_transform(5);
    const SampleStatistics scaled = sample_statistics(table);
    EXPECT_EQ(scaled.s_marker_nonpositive, 0u);
    EXPECT_EQ(scaled.s_marker_zero, 0u);
    EXPECT_EQ(scaled.clusterable, 8u);  // all but the two with a missing value
}

// The doublet gate's events are not clusterable, m follows the events left,
// and the gate's column and count reach the statistics; a chosen m is m.
TEST(SampleStatisticsTest, DoubletsAndAChosenMReachTheStatistics) {
    FeatureTable table = clean_three_parameters().table;
    const SampleStatistics plain = sample_statistics(table);
    EXPECT_FALSE(plain.doublet_column);
    EXPECT_FALSE(plain.min_cluster_size_chosen);
    DoubletGate gate;
    gate.pulse.name = "DNA-W";
    gate.measure = PulseMeasure::width;
    gate.doublets = 2;
    table.doublet_gate = gate;
    table.doublet.assign(table.num_events, 0);
    table.doublet[0] = table.doublet[1] = 1;
    const SampleStatistics gated = sample_statistics(table);
    EXPECT_EQ(gated.doublet_column, "DNA-W");
    EXPECT_EQ(gated.doublet_measure, PulseMeasure::width);
    EXPECT_EQ(gated.doublets, 2u);
    EXPECT_EQ(gated.clusterable, plain.clusterable - 2);
    EXPECT_EQ(gated.min_cluster_size, min_cluster_size(table.num_events - 2, table.params.size()));
    table.min_cluster_size = 3;
    const SampleStatistics chosen = sample_statistics(table);
    EXPECT_EQ(chosen.min_cluster_size, 3u);
    EXPECT_TRUE(chosen.min_cluster_size_chosen);
}

TEST(SampleStatisticsTest, RatioOverG1TakesG2BeforeG2M) {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events({100}, {10}, 0, Phase::g1));
    add_events(events, cluster_events({210}, {10}, 1, Phase::g2m));
    add_events(events, cluster_events({180}, {10}, 2, Phase::g2));
    const SampleStatistics s = sample_statistics(classified_table({"DNA", "EdU"}, events));
    EXPECT_EQ(s.g2_g1_numerator, Phase::g2);
    EXPECT_NEAR(*s.g2_g1_ratio, 1.8, 1e-12);
}

}  // namespace
