#include "phase/assign_phases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using OptPhase = std::optional<Phase>;
constexpr OptPhase none = std::nullopt;

// `size` events of cluster `label` (-1: outliers), all with the raw `values`,
// one per parameter in selection order.
struct Group {
    int label;
    std::size_t size;
    std::vector<double> values;
};

std::string name_for(std::size_t position) {
    std::string name = std::to_string(position + 1);
    name.insert(name.begin(), 'P');
    return name;
}

FeatureTable table_of(const std::vector<Group>& groups, std::size_t num_params,
                      bool integer_columns) {
    FeatureTable table;
    table.params.resize(num_params);
    for (std::size_t j = 0; j < num_params; ++j) {
        table.params[j].name = name_for(j);
        table.params[j].type = integer_columns ? ColumnType::integer : ColumnType::floating;
    }
    for (const Group& g : groups) {
        for (std::size_t e = 0; e < g.size; ++e) {
            table.labels.push_back(g.label);
            for (std::size_t j = 0; j < num_params; ++j) {
                // Parameters past the given values get an arbitrary varying value.
                const double v = j < g.values.size() ? g.values[j] : double(e % 7 + 1);
                if (integer_columns) {
                    table.params[j].integers.push_back(static_cast<std::int64_t>(v));
                } else {
                    table.params[j].doubles.push_back(v);
                }
            }
        }
    }
    table.num_events = table.labels.size();
    return table;
}

std::vector<std::string> names_for(std::size_t num_params) {
    std::vector<std::string> names;
    for (std::size_t j = 0; j < num_params; ++j) names.push_back(name_for(j));
    return names;
}

// Runs the step and checks that every event carries the phase expected for its
// label (outliers: "Outliers").
void expect_phases(FeatureTable& table, const std::vector<std::string>& names,
                   const std::map<int, OptPhase>& expected) {
    assign_phases(table, names);
    ASSERT_EQ(table.phase.size(), table.labels.size());
    for (std::size_t i = 0; i < table.labels.size(); ++i) {
        const int label = table.labels[i];
        const OptPhase want = label < 0 ? OptPhase(Phase::outliers) : expected.at(label);
        const OptPhase got = table.phase[i];
        EXPECT_EQ(got, want) << "event " << i << " of cluster " << label << ": got "
                             << (got ? phase_name(*got) : "no phase") << ", want "
                             << (want ? phase_name(*want) : "no phase");
    }
}

struct TreeCase {
    const char* what;
    std::size_t num_params;
    std::vector<Group> groups;
    std::map<int, OptPhase> expected;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.what; }

// Every case runs once with floating-point and once with integer columns; all
// values are whole numbers, so both must give the same names.
class DecisionTreeTest : public ::testing::TestWithParam<std::tuple<TreeCase, bool>> {};

TEST_P(DecisionTreeTest, NamesClusters) {
    const auto& [c, integer_columns] = GetParam();
    FeatureTable table = table_of(c.groups, c.num_params, integer_columns);
    expect_phases(table, names_for(c.num_params), c.expected);
}

// Eight clusters with both groups divided: S-negative 0-4 (S 10), S-positive 5-7
// (S 500); overall S 157, DNA 252.5, mitosis 20.15.
std::vector<Group> eight_clusters(std::size_t num_params) {
    std::vector<Group> g = {
        {0, 30, {100, 10, 5}}, {1, 10, {400, 10, 50}}, {2, 20, {400, 10, 60}},
        {3, 5, {400, 10, 1}},  {4, 5, {400, 10, 2}},   {5, 15, {100, 500, 5}},
        {6, 5, {150, 500, 5}}, {7, 10, {400, 500, 5}},
    };
    if (num_params == 2) {
        for (Group& group : g) group.values.resize(2);
    }
    return g;
}

const std::vector<TreeCase> tree_cases = {
    {"no_clustered_events", 2, {{-1, 4, {1, 2}}}, {}},
    {"no_events", 3, {}, {}},
    {"single_cluster_has_overall_means",
     2,
     {{0, 3, {1, 1000}}, {0, 7, {7, 3}}, {0, 1, {9, 13}}, {-1, 2, {5000, 1}}},
     {{0, none}}},
    {"lone_groups_ignore_dna",
     2,
     {{0, 5, {900, 10}}, {1, 50, {100, 500}}},
     {{0, Phase::g1_2}, {1, Phase::s}}},
    {"shared_s_value_names_nothing",
     3,
     {{0, 20, {100, 7, 3}}, {1, 30, {400, 7, 9}}, {-1, 5, {1, 1, 1}}},
     {{0, none}, {1, none}}},
    // Overall S is (80 + 19 + 12) / 10 = 11.1, not the mean of the cluster means (13.7).
    {"event_weighted_overall_means",
     2,
     {{0, 8, {100, 10}}, {1, 1, {50, 19}}, {2, 1, {300, 12}}},
     {{0, Phase::g1_2}, {1, Phase::s_early}, {2, Phase::s_late}}},
    // Means of 50.5 and 40 against 45.25; on a log scale the order would flip.
    {"raw_means_not_logged",
     2,
     {{0, 1, {10, 1}}, {0, 1, {10, 100}}, {1, 2, {20, 40}}},
     {{0, Phase::s}, {1, Phase::g1_2}}},
    {"all_s_negative_on_left",
     2,
     {{0, 10, {100, 10}}, {1, 20, {100, 10}}, {2, 10, {900, 500}}},
     {{0, Phase::other}, {1, Phase::g1}, {2, Phase::s}}},
    {"equal_sizes_lowest_label_wins",
     2,
     {{0, 50, {100, 10}},
      {1, 80, {100, 10}},
      {2, 80, {100, 10}},
      {3, 100, {1000, 10}},
      {4, 10, {500, 1000}}},
     {{0, Phase::other}, {1, Phase::g1}, {2, Phase::other}, {3, Phase::g2m}, {4, Phase::s}}},
    {"s_mean_equal_to_overall",
     2,
     {{0, 1, {5, 1}}, {1, 1, {5, 2}}, {2, 1, {5, 3}}},
     {{0, Phase::g1_2}, {1, none}, {2, Phase::s}}},
    {"dna_mean_equal_to_overall",
     2,
     {{0, 1, {10, 1}}, {1, 1, {50, 1}}, {2, 1, {90, 1}}, {3, 1, {50, 100}}},
     {{0, Phase::g1}, {1, none}, {2, Phase::g2m}, {3, Phase::s}}},
    {"two_params_g2m",
     2,
     eight_clusters(2),
     {{0, Phase::g1},
      {1, Phase::other},
      {2, Phase::g2m},
      {3, Phase::other},
      {4, Phase::other},
      {5, Phase::s_early},
      {6, Phase::other},
      {7, Phase::s_late}}},
    {"three_params_m_and_g2",
     3,
     eight_clusters(3),
     {{0, Phase::g1},
      {1, Phase::other},
      {2, Phase::m},
      {3, Phase::g2},
      {4, Phase::other},
      {5, Phase::s_early},
      {6, Phase::other},
      {7, Phase::s_late}}},
    // Mitosis and the fourth parameter are never tested: the right side stays unnamed.
    {"four_params_right_side_unnamed",
     4,
     eight_clusters(3),
     {{0, Phase::g1},
      {1, none},
      {2, none},
      {3, none},
      {4, none},
      {5, Phase::s_early},
      {6, Phase::other},
      {7, Phase::s_late}}},
    // A lone right-hand S-negative cluster is split by its mitosis mean.
    {"lone_right_mitosis_above",
     3,
     {{0, 10, {100, 10, 5}}, {1, 10, {400, 10, 50}}, {2, 10, {250, 500, 5}}},
     {{0, Phase::g1}, {1, Phase::m}, {2, Phase::s}}},
    {"lone_right_mitosis_below",
     3,
     {{0, 10, {100, 10, 5}}, {1, 10, {400, 10, 1}}, {2, 10, {250, 500, 5}}},
     {{0, Phase::g1}, {1, Phase::g2}, {2, Phase::s}}},
    {"lone_right_mitosis_equal",
     3,
     {{0, 10, {100, 10, 5}}, {1, 10, {400, 10, 5}}, {2, 10, {250, 500, 5}}},
     {{0, Phase::g1}, {1, none}, {2, Phase::s}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecisionTreeTest,
                         ::testing::Combine(::testing::ValuesIn(tree_cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TreeCase, bool>>& case_info) {
                             return std::string(std::get<0>(case_info.param).what) +
                                    (std::get<1>(case_info.param) ? "_integer" : "_floating");
                         });

TEST(AssignPhasesTest, NoClusterLeavesAnEmptyMapAndAllOutliers) {
    FeatureTable table = table_of({{-1, 3, {1, 2}}}, 2, false);
    assign_phases(table, names_for(2));
    EXPECT_EQ(table.phase, std::vector<OptPhase>(3, Phase::outliers));
}

TEST(AssignPhasesTest, OutliersChangeNoName) {
    const std::map<int, OptPhase> expected = {
        {0, Phase::g1},    {1, Phase::other},   {2, Phase::m},     {3, Phase::g2},
        {4, Phase::other}, {5, Phase::s_early}, {6, Phase::other}, {7, Phase::s_late}};
    std::vector<Group> groups = eight_clusters(3);
    // Outliers far off every mean and outnumbering the clusters, in between and at the end.
    groups.insert(groups.begin() + 3, Group{-1, 500, {1e6, 1e6, 1e6}});
    groups.push_back(Group{-1, 500, {0, 0, 0}});
    FeatureTable table = table_of(groups, 3, false);
    expect_phases(table, names_for(3), expected);
}

TEST(AssignPhasesTest, RolesComeFromPositionsNotNames) {
    // The same column chosen for DNA and S, and names that say nothing about roles.
    FeatureTable table =
        table_of({{0, 10, {100, 1}}, {1, 10, {300, 1}}, {2, 20, {200, 1}}}, 2, false);
    table.params[1] = table.params[0];
    // Overall S is (1000 + 3000 + 4000) / 40 = 200: 0 negative, 1 positive, 2 neither.
    expect_phases(table, {"FL1-A", "FL1-A"}, {{0, Phase::g1_2}, {1, Phase::s}, {2, none}});
    FeatureTable swapped_names =
        table_of({{0, 10, {900, 10}}, {1, 10, {100, 10}}, {2, 10, {500, 900}}}, 2, false);
    expect_phases(swapped_names, {"S-marker", "DNA"},
                  {{0, Phase::g2m}, {1, Phase::g1}, {2, Phase::s}});
}

TEST(LabelSubclustersTest, TurnsPlacesIntoLabels) {
    // Sizes: cluster 1 -> 5 events, 3 -> 2, 4 -> 3.
    const std::vector<int> clusters = {1, 3, 4, 1, 4, 1, 3, 4, 1, 1};
    const std::vector<int> super_cluster = {1, 3, 4};

    LabelPhaseDict dict = {{0, none}, {1, none}, {2, none}, {3, none}, {4, none}};
    LabelPhaseDict& returned =
        label_subclusters(clusters, super_cluster, {1, 2}, Phase::g1, Phase::other, dict);
    EXPECT_EQ(&returned, &dict);
    const LabelPhaseDict several = {
        {0, none}, {1, none}, {2, none}, {3, Phase::other}, {4, Phase::g1}};
    EXPECT_EQ(dict, several);

    LabelPhaseDict one = {{1, none}, {3, none}, {4, none}};
    label_subclusters(clusters, super_cluster, {0}, Phase::s_late, Phase::other, one);
    EXPECT_EQ(one, (LabelPhaseDict{{1, Phase::s_late}, {3, none}, {4, none}}));

    LabelPhaseDict untouched = {{1, Phase::s}, {3, none}, {4, none}};
    label_subclusters(clusters, super_cluster, {}, Phase::g1, Phase::other, untouched);
    EXPECT_EQ(untouched, (LabelPhaseDict{{1, Phase::s}, {3, none}, {4, none}}));
}

TEST(LabelLargestClusterTest, LargestTakesTheNameLowestLabelOnTies) {
    // Sizes: 0 -> 50, 1 -> 80, 2 -> 80.
    std::vector<int> clusters;
    clusters.insert(clusters.end(), 80, 2);
    clusters.insert(clusters.end(), 50, 0);
    clusters.insert(clusters.end(), 80, 1);
    LabelPhaseDict dict = {{0, none}, {1, none}, {2, none}, {3, Phase::s}};
    LabelPhaseDict& returned =
        label_largest_cluster(clusters, {0, 1, 2}, Phase::g1, Phase::other, dict);
    EXPECT_EQ(&returned, &dict);
    EXPECT_EQ(dict, (LabelPhaseDict{
                        {0, Phase::other}, {1, Phase::g1}, {2, Phase::other}, {3, Phase::s}}));

    LabelPhaseDict pair = {{0, none}, {2, none}};
    label_largest_cluster(clusters, {0, 2}, Phase::g2, Phase::other, pair);
    EXPECT_EQ(pair, (LabelPhaseDict{{0, Phase::other}, {2, Phase::g2}}));
}

}  // namespace
