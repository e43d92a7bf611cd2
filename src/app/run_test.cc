#include <gtest/gtest.h>

#include "test_support.h"

using testing_support::run_classifier_exe;

TEST(RunTest, BannerComesFirst) {
    auto r = run_classifier_exe({});
    EXPECT_EQ(r.out.rfind("Running Python Script:\n", 0), 0u);
}
