#include "batch/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ProgressLineTest, TextTellsDoneFailedAndTimeLeft) {
    struct Case {
        std::size_t done, failed, total;
        double elapsed;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, 0, 96, 0.0, "0/96 samples done, 0 failed"},
        {12, 1, 96, 10.0, "12/96 samples done, 1 failed, about 1:10 left"},
        {1, 0, 2, 0.4, "1/2 samples done, 0 failed, about 0:00 left"},
        {1, 0, 385, 20.0, "1/385 samples done, 0 failed, about 2:08:00 left"},
        {96, 3, 96, 50.0, "96/96 samples done, 3 failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_text(c.done, c.failed, c.total, c.elapsed), c.text);
    }
    EXPECT_EQ(clock_text(59.5), "1:00");
    EXPECT_EQ(clock_text(-1.0), "0:00");
}

TEST(ProgressLineTest, LineIsRedrawnInPlaceAndBlankedAtTheEnd) {
    std::ostringstream err;
    ProgressLine line{&err, 1};
    show_progress(line);
    count_sample(line, true);
    clear_progress(line);
    // Drawn over from the left margin, never a line feed, blanked at the end.
    const std::string first = "0/1 samples done, 0 failed";
    const std::string last = "1/1 samples done, 1 failed";
    EXPECT_EQ(err.str(), "\r" + first + "\r" + last + "\r" + std::string(last.size(), ' ') + "\r");

    ProgressLine off{nullptr, 10};
    show_progress(off);
    count_sample(off, false);
    clear_progress(off);
    EXPECT_EQ(off.done, 1u);
}

}  // namespace
