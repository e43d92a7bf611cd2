#include "cli/selected_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    std::string value;
    std::vector<std::string> patterns;
};

TEST(SelectedParamsTest, StripsBracketsAndSplitsAtCommaSpace) {
    const std::vector<SplitCase> cases = {
        {"[A, B, C]", {"A", "B", "C"}},
        {"A, B, C", {"A", "B", "C"}},
        {"[A], [B]", {"A", "B"}},
        {"A,B", {"A,B"}},
        {"A,  B", {"A", " B"}},
        {"A, B, ", {"A", "B", ""}},
        {"", {""}},
        {"[]", {""}},
        {", ", {"", ""}},
        {"DNA[1]-A, Ki]67[", {"DNA1-A", "Ki67"}},
        {" A ,B", {" A ,B"}},
        {"A,\tB", {"A,\tB"}},
        {"FL1-A,, B", {"FL1-A,", "B"}},
        {"A, , B", {"A", "", "B"}},
        {"A,[ ]B", {"A", "B"}},  // brackets go first, so a comma and space they parted still split
        {"(FSC|SSC)-A, .*DAPI.*", {"(FSC|SSC)-A", ".*DAPI.*"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(split_selected_params(c.value), c.patterns);
    }
}

}  // namespace
