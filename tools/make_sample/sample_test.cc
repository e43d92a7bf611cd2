#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string sample_text(const SampleOptions& options, std::vector<std::string>* truth = nullptr) {
    std::ostringstream s;
    write_sample(s, options, truth);
    return s.str();
}

std::size_t fields_in(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

TEST(SampleTest, SameSeedGivesTheSameFileAndAnotherSeedAnother) {
    SampleOptions options{.events = 500, .seed = 11};
    EXPECT_EQ(sample_text(options), sample_text(options));
    SampleOptions other = options;
    other.seed = 12;
    EXPECT_NE(sample_text(options), sample_text(other));
}

TEST(SampleTest, EveryLineHasTheHeaderWidthAndTheTruthOnePhasePerEvent) {
    struct Case {
        bool mitosis;
        std::size_t extra;
        std::size_t width;
    };
    for (Case c : {Case{true, 0, 13}, Case{false, 0, 11}, Case{true, 17, 30}}) {
        std::vector<std::string> truth;
        auto lines = testing_support::lines_of(sample_text(
            {.events = 300, .seed = 3, .mitosis_marker = c.mitosis, .extra_columns = c.extra},
            &truth));
        ASSERT_EQ(lines.size(), 301u);
        EXPECT_EQ(lines[0].rfind("EventNumberDP,", 0), 0u);
        for (const auto& line : lines) EXPECT_EQ(fields_in(line), c.width) << line;
        ASSERT_EQ(truth.size(), 300u);
        EXPECT_EQ(lines[0].find("pH3-A") != std::string::npos, c.mitosis);
    }
}

TEST(SampleTest, PhasesComeInRealisticShares) {
    std::vector<std::string> truth;
    sample_text({.events = 20000, .seed = 5}, &truth);
    std::map<std::string, int> count;
    for (const auto& p : truth) ++count[p];
    EXPECT_NEAR(count["G1"] / 20000.0, 0.52, 0.02);
    EXPECT_NEAR(count["S"] / 20000.0, 0.32, 0.02);
    EXPECT_NEAR(count["G2"] / 20000.0, 0.13, 0.02);
    EXPECT_NEAR(count["M"] / 20000.0, 0.03, 0.01);
}

// The measured fields of a data line: all but the event number and the time.
std::vector<std::string> measured_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) fields.push_back(field);
    fields.erase(fields.begin(), fields.begin() + 2);
    return fields;
}

TEST(SampleTest, EveryShapeHasItsNameAndUnknownNamesHaveNone) {
    for (std::size_t k = 0; k < std::size(sample_shape_names); ++k) {
        ASSERT_EQ(sample_shape_named(sample_shape_names[k]), static_cast<SampleShape>(k));
    }
    EXPECT_EQ(sample_shape_named(""), std::nullopt);
    EXPECT_EQ(sample_shape_named("saturated"), std::nullopt);
    EXPECT_EQ(sample_shape_named("Cauchy"), std::nullopt);
}

// Every shape keeps the header and the width of the realistic sample of the
// same seed and a phase per event; its first event is drawn alike.
TEST(SampleTest, ShapesKeepTheLayoutAndBendOnlyTheMeasuredValues) {
    const SampleOptions base{.events = 4000, .seed = 9, .extra_columns = 3};
    std::vector<std::string> base_truth;
    const auto realistic = testing_support::lines_of(sample_text(base, &base_truth));
    for (std::size_t k = 1; k < std::size(sample_shape_names); ++k) {
        SCOPED_TRACE(sample_shape_names[k]);
        SampleOptions options = base;
        options.shape = static_cast<SampleShape>(k);
        std::vector<std::string> truth;
        const auto lines = testing_support::lines_of(sample_text(options, &truth));
        ASSERT_EQ(lines.size(), realistic.size());
        EXPECT_EQ(lines[0], realistic[0]);
        EXPECT_EQ(lines[1].substr(0, 2), "1,");
        for (const auto& line : lines) ASSERT_EQ(fields_in(line), 16u) << line;
        ASSERT_EQ(truth.size(), base_truth.size());
        EXPECT_EQ(truth.front(), base_truth.front());
    }
}

TEST(SampleTest, IdenticalShapeRepeatsTheFirstEventsValues) {
    const auto lines = testing_support::lines_of(
        sample_text({.events = 500, .seed = 4, .shape = SampleShape::identical}));
    const auto first = measured_fields(lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) ASSERT_EQ(measured_fields(lines[i]), first) << i;
}

TEST(SampleTest, SaturatedShapesPutTheirShareAtTheDetectorMaximumInEveryChannel) {
    struct Case {
        SampleShape shape;
        double share;
    };
    for (Case c : {Case{SampleShape::saturated_5, 0.05}, Case{SampleShape::saturated_20, 0.20},
                   Case{SampleShape::saturated_50, 0.50}}) {
        const auto lines = testing_support::lines_of(
            sample_text({.events = 20000, .seed = 6, .extra_columns = 2, .shape = c.shape}));
        std::size_t saturated = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto fields = measured_fields(lines[i]);
            const auto at_max = static_cast<std::size_t>(
                std::count(fields.begin(), fields.end(), std::string("262143.00")));
            // An event is saturated in every channel or in none.
            ASSERT_TRUE(at_max == 0 || at_max == fields.size()) << lines[i];
            saturated += at_max == fields.size();
        }
        EXPECT_NEAR(static_cast<double>(saturated) / 20000.0, c.share, 0.015);
    }
}

TEST(SampleTest, LevelShapeWritesWholeLevelsBelow256AndUsesManyOfThem) {
    const auto lines = testing_support::lines_of(
        sample_text({.events = 5000, .seed = 2, .shape = SampleShape::levels_256}));
    std::vector<std::set<int>> used(11);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = measured_fields(lines[i]);
        ASSERT_EQ(fields.size(), used.size());
        for (std::size_t j = 0; j < fields.size(); ++j) {
            ASSERT_EQ(fields[j].find_first_not_of("0123456789"), std::string::npos) << lines[i];
            const int level = std::atoi(fields[j].c_str());
            ASSERT_LE(level, 255);
            used[j].insert(level);
        }
    }
    // The DNA content (DAPI-A) and the S marker (EdU-A) spread over tens of levels.
    EXPECT_GT(used[4].size(), 30u);
    EXPECT_GT(used[7].size(), 30u);
}

TEST(SampleTest, CauchyShapeHasFarTails) {
    const SampleOptions base{.events = 20000, .seed = 8};
    SampleOptions heavy = base;
    heavy.shape = SampleShape::cauchy;
    auto largest_dna = [](const std::string& text) {
        double largest = 0.0;
        const auto lines = testing_support::lines_of(text);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            largest = std::max(largest, std::fabs(std::stod(measured_fields(lines[i])[4])));
        }
        return largest;
    };
    // Normal spreads stay within a few tens of percent of the G2 peak; the
    // Cauchy tail reaches far beyond it.
    EXPECT_LT(largest_dna(sample_text(base)), 2e5);
    EXPECT_GT(largest_dna(sample_text(heavy)), 1e7);
}

// Where the classifier clusters, DNA content and mitosis marker as they are
// and the S marker's logarithm, the values are standard Cauchy: half of them
// within 1 of 0, one in 160 beyond 100; the S marker stays positive and finite.
TEST(SampleTest, StandardCauchyShapeIsStandardCauchyWhereClustered) {
    constexpr std::size_t events = 20000;
    const auto lines = testing_support::lines_of(
        sample_text({.events = events, .seed = 8, .shape = SampleShape::standard_cauchy}));
    std::size_t within_one[3] = {}, beyond_100[3] = {};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = measured_fields(lines[i]);
        const double edu = std::stod(fields[7]);
        ASSERT_TRUE(edu > 0.0 && std::isfinite(edu)) << lines[i];
        const double clustered[3] = {std::stod(fields[4]), std::log(edu), std::stod(fields[9])};
        for (std::size_t j = 0; j < 3; ++j) {
            within_one[j] += std::fabs(clustered[j]) < 1.0;
            beyond_100[j] += std::fabs(clustered[j]) > 100.0;
        }
    }
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(static_cast<double>(within_one[j]) / events, 0.5, 0.015);
        // 2 / (pi * 100) of the events, about 127 here.
        EXPECT_GT(beyond_100[j], 85u);
        EXPECT_LT(beyond_100[j], 175u);
    }
}

}  // namespace

namespace {

// The fields of a data line as numbers, the event number first.
std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> values;
    std::istringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) values.push_back(std::strtod(field.c_str(), nullptr));
    return values;
}

// With a doublet share, that share of the events are doublets; a singlet's
// DNA width follows its area over its height, and a doublet's area over
// height lies above the singlets' unless its cells passed side by side.
TEST(SampleTest, DoubletShareGivesPulseShapedHeightsAndWidths) {
    std::vector<std::string> truth;
    const auto lines = testing_support::lines_of(
        sample_text({.events = 20000, .seed = 9, .doublet_share = 0.1}, &truth));
    ASSERT_EQ(lines[0],
              "EventNumberDP,Time,FSC-A,FSC-H,SSC-A,SSC-H,DAPI-A,DAPI-H,DAPI-W,EdU-A,"
              "EdU-H,pH3-A,pH3-H");
    std::map<std::string, int> count;
    for (const auto& p : truth) ++count[p];
    EXPECT_NEAR(count["Doublet"] / 20000.0, 0.10, 0.01);
    EXPECT_NEAR(count["G1"] / (20000.0 - count["Doublet"]), 0.52, 0.02);
    // DAPI-A, -H and -W are fields 6, 7 and 8.
    std::vector<double> singlet_ratio, doublet_ratio;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const std::vector<double> v = numbers_of(lines[i + 1]);
        const double area_over_height = v[6] / v[7];
        if (truth[i] == "Doublet") {
            doublet_ratio.push_back(area_over_height);
        } else {
            singlet_ratio.push_back(area_over_height);
            // The width is the pulse's duration, 70,000 x 0.82 x area / height: the
            // width and the height are each read to 1%, so the two agree to 1.4%.
            EXPECT_NEAR(v[8] / (70000.0 * 0.82 * area_over_height), 1.0, 0.08) << lines[i + 1];
        }
    }
    std::sort(singlet_ratio.begin(), singlet_ratio.end());
    std::sort(doublet_ratio.begin(), doublet_ratio.end());
    const double singlet_median = singlet_ratio[singlet_ratio.size() / 2];
    EXPECT_NEAR(singlet_median, 1.0 / 0.82, 0.02);
    // Nine in ten doublets lie more than 15% above the singlets' median.
    EXPECT_GT(doublet_ratio[doublet_ratio.size() / 10], 1.15 * singlet_median);
    // A share of 0 makes no doublet but the pulse-shaped width all the same.
    std::vector<std::string> none;
    const auto plain = sample_text({.events = 500, .seed = 9, .doublet_share = 0.0}, &none);
    EXPECT_EQ(std::count(none.begin(), none.end(), "Doublet"), 0);
    EXPECT_NE(plain, sample_text({.events = 500, .seed = 9}));
}

// Mass-cytometry events: ion counts spread below each whole count, the IdU
// channel exactly 0 for about 30% of the events, the length a whole number.
TEST(SampleTest, MassCytometryGivesZeroInflatedCounts) {
    std::vector<std::string> truth;
    const auto lines = testing_support::lines_of(
        sample_text({.events = 6000, .seed = 4, .mass_cytometry = true}, &truth));
    ASSERT_EQ(lines[0], "EventNumberDP,Time,Event_length,Ir191,Ir193,I127,Eu153");
    ASSERT_EQ(lines.size(), 6001u);
    std::size_t zeros = 0, s_zeros = 0;
    std::map<std::string, std::vector<double>> dna;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const std::vector<double> v = numbers_of(lines[i + 1]);
        ASSERT_EQ(v.size(), 7u);
        EXPECT_EQ(v[2], std::round(v[2]));
        for (std::size_t k = 3; k < 7; ++k) EXPECT_GE(v[k], 0.0);
        zeros += v[5] == 0.0;
        s_zeros += v[5] == 0.0 && truth[i] == "S";
        dna[truth[i]].push_back(v[3]);
    }
    EXPECT_NEAR(static_cast<double>(zeros) / 6000.0, 0.30, 0.03);
    EXPECT_EQ(s_zeros, 0u);
    auto mean = [](const std::vector<double>& x) {
        double sum = 0;
        for (double v : x) sum += v;
        return sum / static_cast<double>(x.size());
    };
    EXPECT_NEAR(mean(dna["G2"]) / mean(dna["G1"]), 2.0, 0.05);
    // Without the mitosis marker, and with doublets whose events last longer.
    std::vector<std::string> with_doublets;
    const auto short_lines = testing_support::lines_of(sample_text({.events = 3000,
                                                                    .seed = 4,
                                                                    .mitosis_marker = false,
                                                                    .doublet_share = 0.2,
                                                                    .mass_cytometry = true},
                                                                   &with_doublets));
    EXPECT_EQ(short_lines[0], "EventNumberDP,Time,Event_length,Ir191,Ir193,I127");
    std::vector<double> single_length, doublet_length;
    for (std::size_t i = 0; i < with_doublets.size(); ++i) {
        (with_doublets[i] == "Doublet" ? doublet_length : single_length)
            .push_back(numbers_of(short_lines[i + 1])[2]);
    }
    EXPECT_NEAR(static_cast<double>(doublet_length.size()) / 3000.0, 0.2, 0.03);
    EXPECT_GT(mean(doublet_length), 1.5 * mean(single_length));
}

// The DNA values (DAPI-A) of a sample's events, with each event's drawn phase.
struct DrawnDna {
    std::vector<double> dna;
    std::vector<std::string> truth;
};

DrawnDna dna_of(const SampleOptions& options) {
    DrawnDna drawn;
    const auto lines = testing_support::lines_of(sample_text(options, &drawn.truth));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream s(lines[i]);
        std::string field;
        for (int k = 0; k <= 6; ++k) std::getline(s, field, ',');
        drawn.dna.push_back(std::stod(field));
    }
    return drawn;
}

double cv_of(const std::vector<double>& values) {
    double sum = 0.0, squares = 0.0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1)) / mean;
}

TEST(SampleTest, DefaultOptionsWriteTheBundledExampleByteForByte) {
    // examples/sample.csv and its truth are make-sample --events 10000 --seed 7.
    std::vector<std::string> truth;
    EXPECT_EQ(
        sample_text({.events = 10000, .seed = 7}, &truth),
        testing_support::read_file(std::string(CELLCYCLE_SOURCE_DIR) + "/examples/sample.csv"));
    std::string truth_text;
    for (const auto& phase : truth) truth_text += phase + "\n";
    EXPECT_EQ(truth_text, testing_support::read_file(std::string(CELLCYCLE_SOURCE_DIR) +
                                                     "/examples/sample-truth.txt"));
}

TEST(SampleTest, DnaCvSetsTheSpreadOfBothPeaks) {
    for (double cv : {0.03, 0.08}) {
        SCOPED_TRACE(cv);
        const DrawnDna drawn = dna_of({.events = 20000, .seed = 3, .dna_cv = cv});
        std::vector<double> g1, g2m;
        for (std::size_t i = 0; i < drawn.dna.size(); ++i) {
            if (drawn.truth[i] == "G1") g1.push_back(drawn.dna[i]);
            if (drawn.truth[i] == "G2" || drawn.truth[i] == "M") g2m.push_back(drawn.dna[i]);
        }
        EXPECT_NEAR(cv_of(g1), cv, 0.003);
        EXPECT_NEAR(cv_of(g2m), cv, 0.004);
    }
}

TEST(SampleTest, PhaseMixSetsTheSharesInProportion) {
    std::vector<std::string> truth;
    sample_text({.events = 20000,
                 .seed = 5,
                 .g1_share = 2.0,
                 .s_share = 1.0,
                 .g2_share = 1.0,
                 .m_share = 0.0},
                &truth);
    std::map<std::string, int> count;
    for (const auto& p : truth) ++count[p];
    EXPECT_NEAR(count["G1"] / 20000.0, 0.50, 0.015);
    EXPECT_NEAR(count["S"] / 20000.0, 0.25, 0.015);
    EXPECT_NEAR(count["G2"] / 20000.0, 0.25, 0.015);
    EXPECT_EQ(count["M"], 0);
}

TEST(SampleTest, SPhaseDnaRangeBoundsTheSPhaseCells) {
    struct Case {
        double start, span;
    };
    for (Case c : {Case{1.05, 0.9}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.start);
        // Without spread the S cells' DNA is the drawn content itself.
        const DrawnDna drawn = dna_of({.events = 5000,
                                       .seed = 4,
                                       .dna_cv = 0.0,
                                       .s_dna_start = c.start,
                                       .s_dna_span = c.span});
        double low = 1e300, high = 0.0;
        for (std::size_t i = 0; i < drawn.dna.size(); ++i) {
            if (drawn.truth[i] != "S") continue;
            low = std::min(low, drawn.dna[i] / 52000.0);
            high = std::max(high, drawn.dna[i] / 52000.0);
        }
        EXPECT_GE(low, c.start - 1e-6);
        EXPECT_LT(low, c.start + 0.01);
        EXPECT_LE(high, c.start + c.span + 1e-6);
        EXPECT_GT(high, c.start + c.span - 0.01);
    }
}

TEST(SampleTest, OptionsOutsideTheirRangeAreNamed) {
    EXPECT_EQ(sample_options_problem({}), std::nullopt);
    EXPECT_NE(sample_options_problem({.dna_cv = -0.01}), std::nullopt);
    EXPECT_NE(sample_options_problem({.dna_cv = 1.0}), std::nullopt);
    EXPECT_NE(sample_options_problem({.g1_share = -1.0}), std::nullopt);
    EXPECT_NE(
        sample_options_problem({.g1_share = 0.0, .s_share = 0.0, .g2_share = 0.0, .m_share = 0.0}),
        std::nullopt);
    EXPECT_NE(sample_options_problem({.s_dna_start = 0.9}), std::nullopt);
    EXPECT_NE(sample_options_problem({.s_dna_start = 1.5, .s_dna_span = 0.6}), std::nullopt);
}

}  // namespace

namespace {

TEST(MakeSampleTest, NewOptionsAtTheirDefaultsChangeNothingAndBadValuesAreNamed) {
    using testing_support::run_exe;
    const auto plain = run_exe(MAKE_SAMPLE_EXE, {"--events", "300", "--seed", "2"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto spelled = run_exe(MAKE_SAMPLE_EXE, {"--events", "300", "--seed", "2", "--dna-cv",
                                                   "4", "--mix", "52,32,13,3"});
    ASSERT_EQ(spelled.status, 0) << spelled.err;
    EXPECT_EQ(spelled.out, plain.out);

    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    for (const Case& c : {Case{{"--dna-cv", "four"}, "--dna-cv"}, Case{{"--dna-cv", "100"}, "CV"},
                          Case{{"--mix", "52,32,13"}, "--mix"}, Case{{"--mix", "1,x,1,1"}, "--mix"},
                          Case{{"--mix", "0,0,0,0"}, "phase shares"},
                          Case{{"--dna-s-range", "1.2"}, "--dna-s-range"},
                          Case{{"--dna-s-range", "0.8,1.2"}, "S-phase DNA range"},
                          Case{{"--doublet-share", "1.5"}, "doublet share"},
                          Case{{"--doublet-share", "x"}, "--doublet-share"},
                          Case{{"--mass-cytometry", "--shape", "cauchy"}, "takes no shape"}}) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = {"--events", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_exe(MAKE_SAMPLE_EXE, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

}  // namespace
