#include "report/report_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

TEST(ReportNumberTest, NumbersAsPeopleReadThem) {
    EXPECT_EQ(format_count(0), "0");
    EXPECT_EQ(format_count(999), "999");
    EXPECT_EQ(format_count(1000), "1,000");
    EXPECT_EQ(format_count(1234567), "1,234,567");

    struct Case {
        double x;
        std::string value;
    };
    const std::vector<Case> values = {
        {52341.4, "52,341"},
        {1234.6, "1,235"},
        {523.44, "523.4"},
        {52.344, "52.34"},
        {5.2344, "5.234"},
        {0.05234, "0.052"},
        {0.0, "0"},
        {-1500.2, "-1,500"},
        {-0.0004, "0.000"},
        {1e7, "10,000,000"},
        {std::numeric_limits<double>::quiet_NaN(), "n/a"},
    };
    for (const Case& c : values) EXPECT_EQ(format_value(c.x), c.value) << c.x;

    EXPECT_EQ(format_percent(12.345), "12.3%");
    EXPECT_EQ(format_percent(-0.01), "0.0%");
    EXPECT_EQ(format_fixed(2.5, 0), "2");  // to nearest, ties to even
    EXPECT_EQ(format_grouped(-12500.25, 1), "-12,500.2");
}

}  // namespace
