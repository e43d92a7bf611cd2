#include "cli/option_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "run_failure.h"

namespace {

using O = OptionId;
using S = SharedOptionId;

struct ScanCase {
    const char* what;
    std::vector<std::string> args;
    bool posix;
    std::vector<ScannedOption> options;
    std::vector<std::string> operands;
};

const std::vector<ScanCase> scan_cases = {
    {"empty list", {}, false, {}, {}},
    {"lone double dash is dropped", {"--"}, false, {}, {}},
    {"everything after double dash is an operand",
     {"--", "-i", "a", "--"},
     false,
     {},
     {"-i", "a", "--"}},
    {"long with =", {"--input=x"}, false, {{O::input, "x"}}, {}},
    {"long prefix with =", {"--in=x"}, false, {{O::input, "x"}}, {}},
    {"long with next argument", {"--input", "x"}, false, {{O::input, "x"}}, {}},
    {"short joined", {"-ix"}, false, {{O::input, "x"}}, {}},
    {"short separate", {"-i", "x"}, false, {{O::input, "x"}}, {}},
    {"short joined keeps leading =", {"-i=x"}, false, {{O::input, "=x"}}, {}},
    {"long = with empty value", {"--input="}, false, {{O::input, ""}}, {}},
    {"long value after = keeps further =", {"--output=a=b"}, false, {{O::output, "a=b"}}, {}},
    {"short takes an option-looking value", {"-i", "-o"}, false, {{O::input, "-o"}}, {}},
    {"long takes -- as value and scanning goes on",
     {"--input", "--", "-o", "b"},
     false,
     {{O::input, "--"}, {O::output, "b"}},
     {}},
    {"short takes -- as value", {"-p", "--"}, false, {{O::population, "--"}}, {}},
    {"empty next argument is a value", {"-r", ""}, false, {{S::run_id, ""}}, {}},
    {"help then input in one group",
     {"-hi", "path"},
     false,
     {{O::help, ""}, {O::input, "path"}},
     {}},
    {"input swallows h", {"-ih"}, false, {{O::input, "h"}}, {}},
    {"group of value-less letters",
     {"-hsh"},
     false,
     {{O::help, ""}, {O::unsupported_s, ""}, {O::help, ""}},
     {}},
    {"-sp splits into -s and -p",
     {"-sp", "x"},
     false,
     {{O::unsupported_s, ""}, {O::population, "x"}},
     {}},
    {"-sp with joined value", {"-spx"}, false, {{O::unsupported_s, ""}, {O::population, "x"}}, {}},
    {"--s is selectedParams", {"--s", "[A, B]"}, false, {{S::selected_params, "[A, B]"}}, {}},
    {"--selectedParams exact", {"--selectedParams=A"}, false, {{S::selected_params, "A"}}, {}},
    {"run id forms",
     {"-r", "7", "-r7", "--runID", "7", "--r=7"},
     false,
     {{S::run_id, "7"}, {S::run_id, "7"}, {S::run_id, "7"}, {S::run_id, "7"}},
     {}},
    {"every long prefix",
     {"--h", "--o=1", "--p=2", "--ru=3", "--outp", "4"},
     false,
     {{O::help, ""}, {O::output, "1"}, {O::population, "2"}, {S::run_id, "3"}, {O::output, "4"}},
     {}},
    {"--he is help", {"--he"}, false, {{O::help, ""}}, {}},
    {"report page forms",
     {"--qc-report", "a.html", "--qc-report=b.html", "--q=c", "--qc", "d"},
     false,
     {{O::qc_report, "a.html"}, {O::qc_report, "b.html"}, {O::qc_report, "c"}, {O::qc_report, "d"}},
     {}},
    {"report path may look like an option",
     {"--qc-report", "-i"},
     false,
     {{O::qc_report, "-i"}},
     {}},
    {"repeats kept in order",
     {"-i", "a", "-i", "b"},
     false,
     {{O::input, "a"}, {O::input, "b"}},
     {}},
    {"operands mixed with options",
     {"x", "-i", "a", "y", "-o", "b"},
     false,
     {{O::input, "a"}, {O::output, "b"}},
     {"x", "y"}},
    {"lone dash and empty argument are operands",
     {"-", "", "-i", "a"},
     false,
     {{O::input, "a"}},
     {"-", ""}},
    {"posix order stops at the first operand",
     {"x", "-i", "a", "-o", "b"},
     true,
     {},
     {"x", "-i", "a", "-o", "b"}},
    {"posix order reads options before the first operand",
     {"-i", "a", "x", "-o", "b"},
     true,
     {{O::input, "a"}},
     {"x", "-o", "b"}},
    {"posix order stops at a lone dash", {"-", "-i", "a"}, true, {}, {"-", "-i", "a"}},
    {"posix order stops at an empty argument", {"", "-i", "a"}, true, {}, {"", "-i", "a"}},
    {"posix order: a value is not an operand",
     {"-i", "x", "-o", "y"},
     true,
     {{O::input, "x"}, {O::output, "y"}},
     {}},
    {"posix order keeps a later -- as an operand", {"x", "--", "y"}, true, {}, {"x", "--", "y"}},
    {"--no-compensation takes no value",
     {"--no-compensation", "x"},
     false,
     {{S::no_compensation, ""}},
     {"x"}},
    {"--no-compensation shortened",
     {"--n", "--no-c"},
     false,
     {{S::no_compensation, ""}, {S::no_compensation, ""}},
     {}},
};

TEST(OptionScanTest, ScansByTheGrammar) {
    for (const ScanCase& c : scan_cases) {
        SCOPED_TRACE(c.what);
        ScanResult r = scan_options(c.args, c.posix);
        EXPECT_EQ(r.options, c.options);
        EXPECT_EQ(r.operands, c.operands);
    }
}

struct ErrorCase {
    std::vector<std::string> args;
    std::string message;  // the whole report
};

const std::vector<ErrorCase> error_cases = {
    {{"-x"}, "unknown option -x"},
    {{"-hx"}, "unknown option -x"},
    {{"-h", "-i", "a", "-q"}, "unknown option -q: did you mean --qc-report?"},
    {{"-S"}, "unknown option -S: did you mean --selectedParams?"},
    {{"--Input=x"}, "ambiguous or unknown option --Input: did you mean --input?"},
    {{"--inputx=1"}, "ambiguous or unknown option --inputx: did you mean --input?"},
    {{"--selectedparams", "A"},
     "ambiguous or unknown option --selectedparams: did you mean --selectedParams?"},
    {{"--=x"}, "ambiguous option --=x (an empty name fits every long option)"},
    {{"--="}, "ambiguous option --= (an empty name fits every long option)"},
    {{"--input"}, "option --input requires a value"},
    {{"--in"}, "option --input requires a value"},
    {{"-i", "a", "-o"}, "option -o requires a value"},
    {{"-i"}, "option -i requires a value"},
    {{"-hi"}, "option -i requires a value"},
    {{"--selectedParams"}, "option --selectedParams requires a value"},
    {{"--help=1"}, "option --help takes no value"},
    {{"--qc-report"}, "option --qc-report requires a value"},
    {{"--q"}, "option --qc-report requires a value"},
    {{"-q", "x"}, "unknown option -q: did you mean --qc-report?"},
    {{"--qc-reports=x"}, "ambiguous or unknown option --qc-reports: did you mean --qc-report?"},
    {{"--he="}, "option --help takes no value"},
    {{"-h", "--help=yes"}, "option --help takes no value"},
    {{"--no-compensation=1"}, "option --no-compensation takes no value"},
    {{"--no="}, "option --no-compensation takes no value"},
    {{"-n"}, "unknown option -n: did you mean --no-compensation?"},
    {{"--selectedParms", "[A, B]"},
     "ambiguous or unknown option --selectedParms: did you mean --selectedParams?"},
    {{"--SELECTED=A"}, "ambiguous or unknown option --SELECTED: did you mean --selectedParams?"},
    {{"--treads=2"}, "ambiguous or unknown option --treads: did you mean --threads?"},
    {{"--no-compnesation"},
     "ambiguous or unknown option --no-compnesation: did you mean --no-compensation?"},
    {{"--qc_report", "x"}, "ambiguous or unknown option --qc_report: did you mean --qc-report?"},
    {{"--x"}, "ambiguous or unknown option --x"},
    {{"--no-reports"}, "ambiguous or unknown option --no-reports"},
    // -s is known (and refused later), so the first unknown letter is the e.
    {{"-selectedParams", "A"}, "unknown option -e: did you mean --selectedParams?"},
    {{"-help"}, "unknown option -e: did you mean --help?"},
};

TEST(OptionScanTest, ReportsParserErrorsNamingTheOption) {
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
        for (bool posix : {false, true}) {
            std::optional<std::string> report;
            try {
                scan_options(c.args, posix);
            } catch (const RunFailure& f) {
                report = f.what();
            }
            EXPECT_EQ(report, c.message);
        }
    }
}

TEST(OptionScanTest, PosixOrderLeavesOptionsAfterTheFirstOperandUnchecked) {
    // Bad options past the first operand are never read in posix order.
    ScanResult r = scan_options({"x", "-q", "--Input=1", "--input"}, true);
    EXPECT_TRUE(r.options.empty());
    EXPECT_EQ(r.operands.size(), 4u);
    EXPECT_THROW(scan_options({"x", "-q"}, false), RunFailure);
}

TEST(OptionScanTest, LabelsForReports) {
    EXPECT_EQ(option_label(OptionId::unsupported_s), "-s");
    EXPECT_EQ(option_label(SharedOptionId::selected_params), "--selectedParams");
    EXPECT_EQ(option_label(SharedOptionId::run_id), "--runID");
}

// --version has no letter and takes no value; its prefixes begin with a letter
// that no other long name begins with.
TEST(OptionScanTest, VersionIsALongOptionWithoutValueOrLetter) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"--v"}, {"--vers"}, {"--version", "-h"}}) {
        SCOPED_TRACE(args.front());
        ScanResult r = scan_options(args, false);
        ASSERT_FALSE(r.options.empty());
        EXPECT_EQ(r.options.front(), (ScannedOption{O::version, ""}));
        EXPECT_TRUE(r.operands.empty());
    }
    const std::vector<ErrorCase> errors = {
        {{"-v"}, "unknown option -v: did you mean --version?"},
        {{"-hv"}, "unknown option -v"},
        {{"--version=1"}, "option --version takes no value"},
        {{"--v="}, "option --version takes no value"},
        {{"--versions"}, "ambiguous or unknown option --versions: did you mean --version?"},
        {{"--Version"}, "ambiguous or unknown option --Version: did you mean --version?"},
    };
    for (const ErrorCase& c : errors) {
        SCOPED_TRACE(c.args.front());
        std::optional<std::string> report;
        try {
            scan_options(c.args, false);
        } catch (const RunFailure& f) {
            report = f.what();
        }
        EXPECT_EQ(report, c.message);
    }
}

// The forms that reports name must be forms the scanner reads as that option.
TEST(OptionScanTest, EveryReportedFormScansAsItsOption) {
    const std::vector<ClassifierOption> every_option = {
        O::help,    O::input,     O::output,         O::population,
        O::version, O::qc_report, O::unsupported_s,  S::selected_params,
        S::run_id,  S::threads,   S::no_compensation};
    for (const ClassifierOption& id : every_option) {
        const std::string spellings =
            std::visit([](auto option) { return std::string(option_spellings(option)); }, id);
        const std::string label =
            std::visit([](auto option) { return std::string(option_label(option)); }, id);
        SCOPED_TRACE(spellings);
        std::vector<std::string> forms;
        for (std::size_t start = 0; start <= spellings.size();) {
            std::size_t slash = spellings.find('/', start);
            if (slash == std::string::npos) slash = spellings.size();
            forms.push_back(spellings.substr(start, slash - start));
            start = slash + 1;
        }
        EXPECT_NE(std::find(forms.begin(), forms.end(), label), forms.end());
        for (const std::string& form : forms) {
            ScanResult r = scan_options({form, "v"}, false);
            ASSERT_FALSE(r.options.empty()) << form;
            EXPECT_EQ(r.options.front().id, id) << form;
        }
    }
}

}  // namespace
