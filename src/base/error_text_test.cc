#include "base/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorTextTest, WritesControlCharactersAsEscapes) {
    EXPECT_EQ(error_text("DAPI-A"), "DAPI-A");
    EXPECT_EQ(error_text(std::string("a\nb\r\tc\0d\x1b\x7f", 10)), "a\\nb\\r\\tc\\0d\\x1b\\x7f");
    EXPECT_EQ(error_text("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
}

TEST(ErrorTextTest, CutsLongTextAtACharacterBoundary) {
    EXPECT_EQ(error_text("abcdef", 6), "abcdef");
    EXPECT_EQ(error_text("abcdefg", 6), "abcdef...");
    // The cut would fall inside the two bytes of e-acute: the whole character goes.
    EXPECT_EQ(error_text("abcde\xc3\xa9", 6), "abcde...");
    EXPECT_EQ(error_text(std::string(100'000'000, 'x')).size(), 83u);
}

}  // namespace
