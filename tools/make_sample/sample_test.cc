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
        auto lines = testing_support::lines_of(
            sample_text({.events = 300, .seed = 3, .mitosis_marker = c.mitosis, .extra_columns = c.extra},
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
