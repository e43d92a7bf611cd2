#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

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

}  // namespace
