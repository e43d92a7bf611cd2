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
        EXPECT_EQ(report, "ambiguous or unknown option " + std::string(ambiguous) +
                              ": it could be --alpha, --alphabet or --alpine");
    }
}

// An unknown name's report goes on to the options it may have meant.
TEST(OptionGrammarTest, UnknownNamesSuggestTheNearestOptions) {
    struct Case {
        std::string arg;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"--alpah", "ambiguous or unknown option --alpah: did you mean --alpha or --alphabet?"},
        {"--ALPINE", "ambiguous or unknown option --ALPINE: did you mean --alpine?"},
        {"--alpinee=1", "ambiguous or unknown option --alpinee: did you mean --alpine?"},
        // Short names: only case may differ.
        {"--Al", "ambiguous or unknown option --Al: did you mean --alpha, --alphabet or --alpine?"},
        {"--alx", "ambiguous or unknown option --alx"},
        {"--zzzzzzz", "ambiguous or unknown option --zzzzzzz"},
        {"--alphabetical", "ambiguous or unknown option --alphabetical"},
        {"--" + std::string(100000, 'a'),
         "ambiguous or unknown option --" + std::string(100000, 'a')},
        // A long name written with one dash.
        {"-lphabet", "unknown option -l: did you mean --alphabet?"},
        {"-bl", "unknown option -l"},
        {"-c", "unknown option -c"},
        {"-b=", "unknown option -="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.substr(0, 20));
        std::optional<std::string> report;
        try {
            scan_option_forms(forms, {c.arg}, false);
        } catch (const RunFailure& f) {
            report = f.what();
        }
        EXPECT_EQ(report, c.report);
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
