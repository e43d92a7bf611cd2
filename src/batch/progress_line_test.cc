#include "batch/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ProgressLineTest, TextTellsDoneFailedAndTimeLeft) {
    EXPECT_EQ(progress_text(0, 0, 96, std::nullopt), "0/96 samples done, 0 failed");
    EXPECT_EQ(progress_text(12, 1, 96, 70.0), "12/96 samples done, 1 failed, about 1:10 left");
    EXPECT_EQ(progress_text(1, 0, 2, 0.4), "1/2 samples done, 0 failed, about 0:00 left");
    EXPECT_EQ(progress_text(1, 0, 385, 7200.0), "1/385 samples done, 0 failed, about 2:00:00 left");
    EXPECT_EQ(clock_text(59.5), "1:00");
    EXPECT_EQ(clock_text(-1.0), "0:00");
}

TEST(ProgressLineTest, TimeLeftSharesTheSamplesToComeAmongTheThreads) {
    struct Case {
        std::size_t done, total;
        double work;
        std::size_t threads;
        std::optional<double> left;
    };
    const std::vector<Case> cases = {
        {0, 96, 0.0, 16, std::nullopt},
        {96, 96, 120.0, 16, std::nullopt},
        {16, 96, 20.8, 16, 6.5},  // 1.3 s a sample, 80 to come on 16 threads
        {1, 96, 1.3, 16, 7.7188},
        {90, 96, 117.0, 16, 1.3},  // six to come: no more than six threads help
        {95, 96, 123.5, 16, 1.3},
        {10, 20, 10.0, 1, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        const std::optional<double> left = seconds_left(c.done, c.total, c.work, c.threads);
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (left) {
            EXPECT_NEAR(*left, *c.left, 1e-3);
        }
    }
}

TEST(ProgressLineTest, LineIsRedrawnInPlaceAndBlankedAtTheEnd) {
    std::ostringstream err;
    ProgressLine line{&err, 1};
    show_progress(line);
    count_sample(line, true, 0.5);
    clear_progress(line);
    // Drawn over from the left margin, never a line feed, blanked at the end.
    const std::string first = "0/1 samples done, 0 failed";
    const std::string last = "1/1 samples done, 1 failed";
    EXPECT_EQ(err.str(), "\r" + first + "\r" + last + "\r" + std::string(last.size(), ' ') + "\r");

    ProgressLine off{nullptr, 10};
    show_progress(off);
    count_sample(off, false, 0.5);
    clear_progress(off);
    EXPECT_EQ(off.done, 1u);
}

}  // namespace
