// The cell-cycle checks on small generated samples whose phases are known:
// each sample named by the phases its events were drawn from, then named
// wrongly in the way the classifier goes wrong (G2 named M, G1 and G2 in one
// cluster, saturated events that took a name), and the whole classifier on
// selections of the wrong parameters. Each fault must raise its warning,
// naming the fractions it doubts; the sample named rightly raises none.
#include "report/cycle_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/classify_sample.h"
#include "data/csv/csv_reader.h"
#include "report/population_style.h"
#include "report/report_number.h"
#include "report/sample_review.h"
#include "report/warning_codes.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

const std::vector<std::string> three = {"^DAPI-A$", "^EdU-A$", "^pH3-A$"};
const std::vector<std::string> two = {"^DAPI-A$", "^EdU-A$"};

// A generated sample read as the classifier reads it, and the phase each
// event was drawn from.
struct Generated {
    EventData data;
    std::vector<std::string> truth;
};

Generated generated(const SampleOptions& options, const std::vector<std::string>& patterns) {
    TempDir dir;
    std::ostringstream csv;
    Generated g;
    write_sample(csv, options, &g.truth);
    write_file(dir.file("sample.csv"), csv.str());
    g.data = read_events_file(dir.file("sample.csv"), patterns, ReadLayout{});
    return g;
}

// The label and phase of an event, from its place and its drawn phase.
using Naming = std::function<std::pair<int, Phase>(std::size_t, const std::string&)>;

// The table named by `naming`; an S-marker value of 0 or below makes an
// outlier, as clustering would. Labels must run from 0 without gaps.
FeatureTable named(Generated g, const Naming& naming) {
    FeatureTable& table = g.data.table;
    const Column& s = table.params[position_of(Role::s_marker)];
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const double x =
            s.type == ColumnType::integer ? static_cast<double>(s.integers[i]) : s.doubles[i];
        const auto [label, phase] =
            x > 0.0 ? naming(i, g.truth[i]) : std::pair<int, Phase>(-1, Phase::outliers);
        table.labels.push_back(label);
        table.phase.push_back(phase);
    }
    return std::move(table);
}

// Each drawn phase its own cluster, by a table of drawn phase -> (label, phase).
Naming by_truth(std::map<std::string, std::pair<int, Phase>> names) {
    return [names](std::size_t, const std::string& truth) { return names.at(truth); };
}

const std::map<std::string, std::pair<int, Phase>> right_names = {{"G1", {0, Phase::g1}},
                                                                  {"S", {1, Phase::s}},
                                                                  {"G2", {2, Phase::g2}},
                                                                  {"M", {3, Phase::m}}};
const std::map<std::string, std::pair<int, Phase>> right_names_two = {{"G1", {0, Phase::g1}},
                                                                      {"S", {1, Phase::s}},
                                                                      {"G2", {2, Phase::g2m}},
                                                                      {"M", {2, Phase::g2m}}};

std::vector<std::string> codes_of(const SampleReview& review) {
    std::vector<std::string> codes;
    for (const ReportWarning& w : review.warnings) {
        if (!w.note) codes.emplace_back(w.code);
    }
    return codes;
}

const ReportWarning* warning_of(const SampleReview& review, std::string_view code) {
    for (const ReportWarning& w : review.warnings) {
        if (w.code == code) return &w;
    }
    return nullptr;
}

using Families = std::vector<PhaseFamily>;
constexpr PhaseFamily G1 = PhaseFamily::g1;
constexpr PhaseFamily S = PhaseFamily::s;
constexpr PhaseFamily G2 = PhaseFamily::g2;
constexpr PhaseFamily M = PhaseFamily::m;

struct FaultCase {
    const char* what;
    std::function<FeatureTable()> table;
    // Expected warnings: each code with the fractions it doubts and words of
    // its text. No other warning may be raised.
    std::vector<std::pair<std::string, Families>> codes;
    std::vector<std::string> words;
};

SampleOptions options_of(std::size_t events, std::uint64_t seed) {
    SampleOptions o;
    o.events = events;
    o.seed = seed;
    return o;
}

TEST(CycleChecksTest, EachFaultItsWarningNamingTheFractionsItDoubts) {
    const std::vector<FaultCase> cases = {
        {"named as drawn",
         [] { return named(generated(options_of(10000, 11), three), by_truth(right_names)); },
         {},
         {}},
        {"named as drawn, without a mitosis marker",
         [] { return named(generated(options_of(10000, 12), two), by_truth(right_names_two)); },
         {},
         {}},
        {"named as drawn, 500 events: the model's spread raises no warning",
         [] { return named(generated(options_of(500, 13), three), by_truth(right_names)); },
         {},
         {}},
        {"G2 named M, the mitotic cells outliers",
         [] {
             return named(generated(options_of(10000, 14), three),
                          by_truth({{"G1", {0, Phase::g1}},
                                    {"S", {1, Phase::s}},
                                    {"G2", {2, Phase::m}},
                                    {"M", {-1, Phase::outliers}}}));
         },
         {{"m-not-high", {G2, M}}, {"m-marker-differs", {G2, M}}},
         {"probably G2 cells", "the M fraction is 1"}},
        {"mitotic cells outliers",
         [] {
             SampleOptions o = options_of(10000, 15);
             o.g1_share = 50, o.s_share = 28, o.g2_share = 14, o.m_share = 8;
             return named(generated(o, three), by_truth({{"G1", {0, Phase::g1}},
                                                         {"S", {1, Phase::s}},
                                                         {"G2", {2, Phase::g2}},
                                                         {"M", {-1, Phase::outliers}}}));
         },
         {{"m-marker-differs", {M}}},
         {"but the M fraction is 0.0%", "are not in the M population"}},
        {"G1 and G2 in one cluster",
         [] {
             return named(generated(options_of(10000, 16), three),
                          by_truth({{"G1", {0, Phase::g1_2}},
                                    {"S", {1, Phase::s}},
                                    {"G2", {0, Phase::g1_2}},
                                    {"M", {0, Phase::g1_2}}}));
         },
         {{"g1-g2-not-separated", {G1, G2, M}}},
         {"named G1/2", "The DNA model puts G1 "}},
        {"no cluster took the G2 peak (no mitosis marker)",
         [] {
             return named(generated(options_of(10000, 17), two),
                          by_truth({{"G1", {0, Phase::g1}},
                                    {"S", {1, Phase::s}},
                                    {"G2", {-1, Phase::outliers}},
                                    {"M", {-1, Phase::outliers}}}));
         },
         {{"g1-g2-not-separated", {G1, G2}}},
         {"No cluster holds the G2 cells", "second peak at 2.0"}},
        {"saturated events took the name S",
         [] {
             SampleOptions o = options_of(10000, 18);
             o.shape = SampleShape::saturated_5;
             Generated g = generated(o, three);
             const Column& dna = g.data.table.params[0];
             const Naming naming = [&dna](std::size_t i, const std::string& truth) {
                 if (dna.doubles[i] == sample_detector_maximum) return std::pair(1, Phase::s);
                 if (truth == "S") return std::pair(3, Phase::other);
                 return right_names.at(truth == "M" ? "G2" : truth) == right_names.at("G2")
                            ? std::pair(2, Phase::g2)
                            : std::pair(0, Phase::g1);
             };
             return named(std::move(g), naming);
         },
         {{"saturation", {S}}, {"dna-model-differs", {S}}, {"other-cluster", {G1}}},
         {"at 262,143", "consists mostly", "took the name S"}},
        {"a G1 cluster that took half of the S cells",
         [] {
             const Naming naming = [](std::size_t i, const std::string& truth) {
                 if (truth == "S" && i % 2 == 0) return std::pair(0, Phase::g1);
                 return right_names.at(truth);
             };
             return named(generated(options_of(10000, 19), three), naming);
         },
         {{"dna-model-differs", {G1, S}}},
         {"G1 ", "by the model against", "points"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleReview review = review_sample(c.table());
        std::vector<std::string> expected;
        for (const auto& [code, families] : c.codes) expected.push_back(code);
        std::vector<std::string> found = codes_of(review);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        std::string texts;
        for (const auto& [code, families] : c.codes) {
            const ReportWarning* w = warning_of(review, code);
            if (w == nullptr) continue;
            EXPECT_EQ(w->phases, families) << code;
            EXPECT_FALSE(w->check.empty()) << code;
            EXPECT_FALSE(warning_code_meaning(code).empty()) << code;
            texts += w->text + "\n";
        }
        for (const std::string& word : c.words) {
            EXPECT_NE(texts.find(word), std::string::npos) << word << " in\n" << texts;
        }
        // Every check is listed, made or not, and a passed one carries its value.
        for (const CheckOutcome& check : review.checks) {
            EXPECT_FALSE(check.name.empty());
            if (check.result != CheckResult::warned) {
                EXPECT_FALSE(check.detail.empty()) << check.name;
            }
        }
    }
}

// Where G1 and G2 were not separated, the advice names the option that sets
// m, with a value below the sample's m.
TEST(CycleChecksTest, NotSeparatedAdvisesASmallerMinimumClusterSize) {
    const SampleReview review = review_sample(
        named(generated(options_of(10000, 16), three), by_truth({{"G1", {0, Phase::g1_2}},
                                                                 {"S", {1, Phase::s}},
                                                                 {"G2", {0, Phase::g1_2}},
                                                                 {"M", {0, Phase::g1_2}}})));
    const ReportWarning* w = warning_of(review, "g1-g2-not-separated");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->check.find("a smaller minimum cluster size: --min-cluster-size N below m = " +
                            format_count(review.stats.min_cluster_size) +
                            " lets smaller groups form clusters (too small an N splits a "
                            "population)."),
              std::string::npos)
        << w->check;
}

// The whole classifier on a generated sample of 3,000 events with the wrong
// parameters selected: the clusters look like phases, the checks say they
// are not.
TEST(CycleChecksTest, TheWrongParametersAreNamed) {
    TempDir dir;
    {
        std::ostringstream csv;
        write_sample(csv, options_of(3000, 1));
        write_file(dir.file("sample.csv"), csv.str());
    }
    struct Case {
        std::vector<std::string> selection;
        std::string code;
        Families families;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        // A scatter channel as the S marker: G1 and G2 in one cluster, few S cells.
        {{"DAPI-A", "FSC-A", "pH3-A"}, "g1-g2-not-separated", {G1, G2, M}, {"named G1/2"}},
        {{"DAPI-A", "FSC-A", "pH3-A"},
         "dna-model-differs",
         {S},
         {"S marker (FSC-A) may not mark S-phase cells"}},
        // Scatter alone, and a scatter channel as DNA: no pair of DNA peaks.
        {{"FSC-A", "SSC-A"},
         "not-cell-cycle",
         {G1, S, G2},
         {"DNA content FSC-A and S-phase marker SSC-A"}},
        {{"FSC-A", "EdU-A", "pH3-A"}, "not-cell-cycle", {G1, S, G2, M}, {"no pair of peaks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection[0] + ", " + c.selection[1] + " / " + c.code);
        RunSettings settings;
        settings.input_path = dir.file("sample.csv");
        settings.shared.selected_features = c.selection;
        settings.shared.derived_param = "Vantile Population_1";
        std::ostringstream console;
        const EventData data = classify_sample(settings, console);
        const SampleReview review = review_sample(data.table);
        const ReportWarning* w = warning_of(review, c.code);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->phases, c.families);
        for (const std::string& word : c.words) {
            EXPECT_NE(w->text.find(word), std::string::npos) << word << " in " << w->text;
        }
    }
}

// A pile at the largest value warns above 0.5% of the events; one event at
// the largest value is no pile; the FCS detector's top counts from one event.
TEST(CycleChecksTest, SaturationAboveItsShareAndAtTheDetectorsTop) {
    struct Case {
        const char* what;
        std::size_t at_top;
        bool fcs_top;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"one event at the largest value", 1, false, false},
        {"5 of 1,000 at the largest value (0.5%)", 5, false, false},
        {"6 of 1,000 (0.6%)", 6, false, true},
        {"6 of 1,000 at $PnR - 1", 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeatureTable table;
        table.num_events = 1000;
        for (const char* name : {"DNA", "EdU"}) {
            Column column;
            column.name = name;
            column.type = ColumnType::floating;
            table.params.push_back(column);
        }
        for (std::size_t i = 0; i < 1000; ++i) {
            const auto x = static_cast<double>(i);
            table.params[0].doubles.push_back(i < c.at_top ? 1000.0 : 100.0 + 0.01 * x);
            table.params[1].doubles.push_back(50.0 + 0.1 * x);
            table.labels.push_back(0);
            table.phase.push_back(Phase::g1_2);
        }
        if (c.fcs_top) {
            table.params[0].range_top = 1000.0;
            table.params[0].doubles[999] = 2000.0;  // the largest value lies above the top
        }
        const SampleStatistics stats = sample_statistics(table);
        const CycleProfile profile = cycle_profile(table);
        EXPECT_EQ(profile.tops[0].saturated, c.at_top == 1 && !c.fcs_top ? 0u : c.at_top);
        const DnaModel model = fit_dna_model(dna_values(table));
        bool warned = false;
        for (const CheckOutcome& check : cycle_checks(stats, profile, model, std::nullopt)) {
            if (check.warning.code == "saturation") warned = true;
        }
        EXPECT_EQ(warned, c.warned);
    }
}

// Every code has its meaning for overviews that show codes alone, once.
TEST(CycleChecksTest, EveryCodeHasItsMeaningOnce) {
    std::vector<std::string_view> codes(warning_codes().begin(), warning_codes().end());
    for (std::string_view code : codes) EXPECT_FALSE(warning_code_meaning(code).empty()) << code;
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ(warning_code_meaning("no-such-code"), "");
}

TEST(CycleChecksTest, TheModelsLimitWidensWithItsSpreadInSmallSamples) {
    EXPECT_NEAR(model_difference_limit(1000000), 5.1, 1e-9);
    EXPECT_NEAR(model_difference_limit(10000), 6.0, 1e-9);
    EXPECT_NEAR(model_difference_limit(500), 5.0 + 100.0 / std::sqrt(500.0), 1e-9);
    EXPECT_GT(model_difference_limit(0), 100.0);  // no events: nothing to compare
}

}  // namespace
