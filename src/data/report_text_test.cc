#include "data/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReportTextTest, WritesControlCharactersAsEscapes) {
    EXPECT_EQ(report_text("DAPI-A"), "DAPI-A");
    EXPECT_EQ(report_text(std::string("a\nb\r\tc\0d\x1b\x7f", 10)),
              "a\\nb\\r\\tc\\0d\\x1b\\x7f");
    EXPECT_EQ(report_text("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
}

TEST(ReportTextTest, CutsLongTextAtACharacterBoundary) {
    EXPECT_EQ(report_text("abcdef", 6), "abcdef");
    EXPECT_EQ(report_text("abcdefg", 6), "abcdef...");
    // The cut would fall inside the two bytes of e-acute: the whole character goes.
    EXPECT_EQ(report_text("abcde\xc3\xa9", 6), "abcde...");
    EXPECT_EQ(report_text(std::string(100'000'000, 'x')).size(), 83u);
}

}  // namespace
