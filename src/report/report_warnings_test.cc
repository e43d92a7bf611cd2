#include "report/report_warnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/population_style.h"

namespace {

PopulationStatistics row(Phase phase, std::size_t events, std::optional<double> cv = std::nullopt) {
    PopulationStatistics p;
    p.kind = population_kind(phase);
    p.clusters = phase == Phase::outliers ? 0 : 1;
    p.events = events;
    p.dna.count = events;
    p.dna_cv = cv;
    return p;
}

// A sound sample of 1,000 events by 3 parameters: m = 54, nothing doubtful.
SampleStatistics sound_sample() {
    SampleStatistics s;
    s.events = 1000;
    s.parameter_names = {"DAPI-A", "EdU-A", "pH3-A"};
    s.missing_per_parameter = {0, 0, 0};
    s.clusterable = 1000;
    s.min_cluster_size = 54;
    s.clusters = 4;
    s.outliers = 100;
    s.classified = 900;
    s.populations = {row(Phase::g1, 500, 4.0), row(Phase::s, 250), row(Phase::g2, 100),
                     row(Phase::m, 50), row(Phase::outliers, 100)};
    s.g2_g1_ratio = 2.0;
    s.g2_g1_numerator = Phase::g2;
    return s;
}

void set_g1_cv(SampleStatistics& s, double cv) {
    for (PopulationStatistics& p : s.populations) {
        if (p.kind == population_kind(Phase::g1)) p.dna_cv = cv;
    }
}

struct WarningCase {
    const char* what;
    std::function<void(SampleStatistics&)> change;
    std::vector<std::string> codes;
};

std::vector<std::string> codes_of(const std::vector<ReportWarning>& warnings) {
    std::vector<std::string> codes;
    for (const ReportWarning& w : warnings) codes.emplace_back(w.code);
    return codes;
}

TEST(ReportWarningsTest, EachDoubtItsWarningAndOnlyAboveItsLimit) {
    const std::vector<WarningCase> cases = {
        {"a sound sample", [](SampleStatistics&) {}, {}},
        {"no cluster",
         [](SampleStatistics& s) {
             s.clusters = 0;
             s.outliers = 1000;
             s.classified = 0;
             s.populations = {row(Phase::outliers, 1000)};
             s.g2_g1_ratio.reset();
             s.g2_g1_numerator.reset();
         },
         {"no-clusters", "outliers-high"}},
        {"outliers at 25% exactly", [](SampleStatistics& s) { s.outliers = 250; }, {}},
        {"outliers at 25.1%", [](SampleStatistics& s) { s.outliers = 251; }, {"outliers-high"}},
        {"ratio 1.75", [](SampleStatistics& s) { s.g2_g1_ratio = 1.75; }, {}},
        {"ratio 2.25", [](SampleStatistics& s) { s.g2_g1_ratio = 2.25; }, {}},
        {"ratio 1.74", [](SampleStatistics& s) { s.g2_g1_ratio = 1.74; }, {"g2g1-ratio"}},
        {"ratio 2.26", [](SampleStatistics& s) { s.g2_g1_ratio = 2.26; }, {"g2g1-ratio"}},
        {"no ratio", [](SampleStatistics& s) { s.g2_g1_ratio.reset(); }, {}},
        {"G1 CV 8%", [](SampleStatistics& s) { set_g1_cv(s, 8.0); }, {}},
        {"G1 CV 8.01%", [](SampleStatistics& s) { set_g1_cv(s, 8.01); }, {"g1-cv-high"}},
        {"a broad S phase is no G1 CV",
         [](SampleStatistics& s) { s.populations[1].dna_cv = 30.0; },
         {}},
        {"an Other cluster",
         [](SampleStatistics& s) {
             s.populations.insert(s.populations.end() - 1, row(Phase::other, 60));
         },
         {"other-cluster"}},
        {"an unnamed cluster",
         [](SampleStatistics& s) {
             PopulationStatistics p = row(Phase::g1, 60);
             p.kind = unnamed_kind;
             p.cluster = 4;
             s.populations.insert(s.populations.end() - 1, p);
         },
         {"unnamed-cluster"}},
        {"S-marker values of 0 or below in 2.0% of the events",
         [](SampleStatistics& s) { s.s_marker_nonpositive = 20; },
         {}},
        {"S-marker values of 0 or below in 2.1% of the events",
         [](SampleStatistics& s) { s.s_marker_nonpositive = 21; },
         {"s-marker-nonpositive"}},
        {"one missing value",
         [](SampleStatistics& s) {
             s.events_with_missing = 1;
             s.missing_per_parameter = {0, 0, 1};
         },
         {"missing-values"}},
        {"clusterable exactly 10 m", [](SampleStatistics& s) { s.clusterable = 540; }, {}},
        {"clusterable below 10 m",
         [](SampleStatistics& s) { s.clusterable = 539; },
         {"few-events"}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.what);
        SampleStatistics s = sound_sample();
        c.change(s);
        const std::vector<ReportWarning> warnings = report_warnings(s);
        EXPECT_EQ(codes_of(warnings), c.codes);
        for (const ReportWarning& w : warnings) {
            EXPECT_FALSE(w.text.empty());
            EXPECT_FALSE(w.check.empty());
        }
    }
}

// The 500-cell samples that ended as 100% outliers without a word: every doubt at once,
// in the fixed order, each text with the numbers it is about.
TEST(ReportWarningsTest, AllDoubtsInOrderWithTheirNumbers) {
    SampleStatistics s;
    s.events = 500;
    s.parameter_names = {"DNA", "EdU", "pH3"};
    s.missing_per_parameter = {0, 12, 3};
    s.events_with_missing = 14;
    s.s_marker_nonpositive = 240;
    s.clusterable = 246;
    s.min_cluster_size = 38;
    s.clusters = 3;
    s.outliers = 300;
    s.classified = 200;
    PopulationStatistics unnamed = row(Phase::g1, 40);
    unnamed.kind = unnamed_kind;
    unnamed.cluster = 2;
    s.populations = {row(Phase::g1, 100, 9.5), row(Phase::other, 60), unnamed,
                     row(Phase::outliers, 300)};
    s.g2_g1_ratio = 1.5;
    s.g2_g1_numerator = Phase::g2m;
    const std::vector<ReportWarning> warnings = report_warnings(s);
    ASSERT_EQ(codes_of(warnings),
              (std::vector<std::string>{"outliers-high", "g2g1-ratio", "g1-cv-high",
                                        "other-cluster", "unnamed-cluster", "s-marker-nonpositive",
                                        "missing-values", "few-events"}));
    const std::vector<std::vector<std::string>> numbers = {
        {"300 events", "60.0%", "25%"},
        {"G2M/G1", "1.50", "1.75", "2.25"},
        {"9.5%", "8%"},
        {"1 cluster", "60 events", "12.0%"},
        {"1 cluster", "40 events", "8.0%"},
        {"240 events", "48.0%", "EdU", "no logarithm"},
        {"14 events", "2.8%", "EdU: 12", "pH3: 3"},
        {"246 events", "10 \xC3\x97 38 = 380"},
    };
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        for (const std::string& part : numbers[i]) {
            EXPECT_NE(warnings[i].text.find(part), std::string::npos)
                << warnings[i].code << ": " << warnings[i].text << " lacks " << part;
        }
    }
    s.clusters = 0;
    const std::vector<ReportWarning> none = report_warnings(s);
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none[0].code, "no-clusters");
    EXPECT_NE(none[0].text.find("all 500 events"), std::string::npos) << none[0].text;
    EXPECT_NE(none[0].text.find("m = 38"), std::string::npos) << none[0].text;
    EXPECT_NE(none[0].text.find("246 events could be clustered"), std::string::npos)
        << none[0].text;
}

// S-marker values of exactly 0 come from clipping or are counts of none: the
// advice names the arcsinh scale beside an export without clipping.
TEST(ReportWarningsTest, ZeroCountsAreAdvisedTheArcsinhScale) {
    struct Case {
        std::size_t nonpositive, zero;
        std::string advice;
    };
    for (const Case& c :
         {Case{240, 120, "--asinh 5"}, Case{240, 239, "--asinh 5"},
          Case{240, 119, "without clipping at zero"}, Case{30, 0, "without clipping at zero"}}) {
        SCOPED_TRACE(c.zero);
        SampleStatistics s = sound_sample();
        s.s_marker_nonpositive = c.nonpositive;
        s.s_marker_zero = c.zero;
        const std::vector<ReportWarning> warnings = report_warnings(s);
        ASSERT_EQ(codes_of(warnings), std::vector<std::string>{"s-marker-nonpositive"});
        EXPECT_NE(warnings[0].check.find(c.advice), std::string::npos) << warnings[0].check;
        EXPECT_NE(warnings[0].text.find("were made outliers"), std::string::npos);
    }
}

// Where m leaves no cluster, the advice names the option that sets m and
// says what a smaller value does; with m chosen, it says so instead of how m
// is computed. (Where it leaves G1 and G2 in one cluster, the cycle checks'
// g1-g2-not-separated advises the same.)
TEST(ReportWarningsTest, NoClusterNamesTheOptionThatSetsM) {
    SampleStatistics s = sound_sample();
    s.clusters = 0;
    s.populations = {row(Phase::outliers, 1000)};
    const std::vector<ReportWarning> computed = report_warnings(s);
    ASSERT_FALSE(computed.empty());
    EXPECT_EQ(computed[0].code, "no-clusters");
    EXPECT_NE(computed[0].check.find("m is the square root of events"), std::string::npos);
    EXPECT_NE(computed[0].check.find("or try a smaller minimum cluster size: --min-cluster-size N "
                                     "below m = 54 lets smaller groups form clusters (too small "
                                     "an N splits a population)."),
              std::string::npos)
        << computed[0].check;
    s.min_cluster_size_chosen = true;
    const std::string check = report_warnings(s)[0].check;
    EXPECT_NE(check.find("m was chosen with --min-cluster-size."), std::string::npos) << check;
    EXPECT_EQ(check.find("square root"), std::string::npos) << check;
}

}  // namespace
