#include "output/csv_field.h"

#include <gtest/gtest.h>

namespace {

struct FieldCase {
    std::string_view field;
    std::string_view written;
};

TEST(CsvFieldTest, QuotesOnlyWhatNeedsIt) {
    using namespace std::string_view_literals;
    const FieldCase cases[] = {
        {"", ""},
        {"G1/2", "G1/2"},
        {"Vantile Population_12", "Vantile Population_12"},
        {" spaced ", " spaced "},
        {"a;b\tc'd", "a;b\tc'd"},
        {"1,2", "\"1,2\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"\"\"", "\"\"\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"x,\"y\"", "\"x,\"\"y\"\"\""},
        {"nul\0inside"sv, "nul\0inside"sv},
        {"Zürich", "Zürich"},
    };
    for (const FieldCase& c : cases) {
        std::string out = "prefix|";
        append_csv_field(out, c.field);
        EXPECT_EQ(out, "prefix|" + std::string(c.written)) << "field " << c.field;
    }
}

}  // namespace
