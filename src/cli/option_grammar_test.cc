#include "cli/option_grammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run_failure.h"

namespace {

// Long names that share their beginnings, which the classifier's own table
// never has: prefixes can be ambiguous, and an exact name must beat a longer
// name it is the prefix of.
constexpr OptionForm forms[] = {
    {'a', "alpha", true},
    {'\0', "alphabet", false},
    {'\0', "alpine", false},
    {'b', "", false},
};

struct Match {
    std::size_t row;
    std::string value;
    bool operator==(const Match&) const = default;
};

std::vector<Match> matches_of(const FormScan& scan) {
    std::vector<Match> matches;
    for (const FormMatch& m : scan.options) matches.push_back({m.row, m.value});
    return matches;
}

TEST(OptionGrammarTest, LongNamesThatShareAPrefix) {
    struct Case {
        std::vector<std::string> args;
        std::vector<Match> matches;
    };
    const std::vector<Case> cases = {
        {{"--alpha", "x"}, {{0, "x"}}},  // exact, though also a prefix of alphabet
        {{"--alphab"}, {{1, ""}}},       // unique prefix
        {{"--alpi"}, {{2, ""}}},
        {{"--alpha=", "-bax"}, {{0, ""}, {3, ""}, {0, "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(matches_of(scan_option_forms(forms, c.args, false)), c.matches);
    }
    for (const char* ambiguous : {"--al", "--alp", "--a"}) {
        SCOPED_TRACE(ambiguous);
        std::optional<std::string> report;
        try {
            scan_option_forms(forms, {ambiguous}, false);
        } catch (const RunFailure& f) {
            report = f.what();
        }
        EXPECT_EQ(report, "ambiguous or unknown option " + std::string(ambiguous));
    }
}

TEST(OptionGrammarTest, LabelsAndSpellingsFollowTheForms) {
    EXPECT_EQ(form_label(forms[0]), "--alpha");
    EXPECT_EQ(form_spellings(forms[0]), "-a/--alpha");
    EXPECT_EQ(form_label(forms[1]), "--alphabet");
    EXPECT_EQ(form_spellings(forms[1]), "--alphabet");
    EXPECT_EQ(form_label(forms[3]), "-b");
    EXPECT_EQ(form_spellings(forms[3]), "-b");
}

}  // namespace
