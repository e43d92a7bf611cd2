#include "cli/read_cml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "run_failure.h"

namespace {

const std::string reading = "\tReading CML...\n";
const std::string cml_error =
    "\t\tCommand Line Error: You are missing or including incorrect arguments.\n";
const std::string missing_input =
    "No input file was provided.\nYou need to specify an input file\n"
    "(e.g. -i path/to/your/file/data.fcs)\n\n";
const std::string missing_output =
    "No output file was provided.\nYou need to specify an output file\n"
    "(e.g. -o path/to/your/file/results.csv)\n\n";

// The options that make a command line complete besides input and output.
const std::vector<std::string> rest = {"-p", "pop.txt", "--selectedParams", "[A, B]", "-r", "7"};

std::vector<std::string> with_rest(std::vector<std::string> args) {
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// A run that ends in this step with status 0: what it prints.
struct ComplaintCase {
    const char* what;
    std::vector<std::string> args;
    const char* posixly_correct;
    std::string message;  // printed after "Reading CML..."
};

TEST(ReadCmlTest, ComplaintsPrintTheirMessageAndEndTheRun) {
    const std::vector<ComplaintCase> cases = {
        {"no arguments", {}, nullptr, cml_error},
        {"only --", {"--"}, nullptr, cml_error},
        {"only -- in posix order", {"--"}, "1", cml_error},
        {"a bare file name", {"data.csv"}, nullptr, missing_input},
        {"a lone dash", {"-"}, nullptr, missing_input},
        {"an empty argument", {""}, nullptr, missing_input},
        {"arguments after --", {"--", "-i", "a", "-o", "b"}, nullptr, missing_input},
        {"-h alone", {"-h"}, nullptr, cml_error},
        {"--help among valid options", with_rest({"-i", "a", "--help", "-o", "b"}), nullptr,
         cml_error},
        {"--he without input", {"-o", "b", "--he"}, nullptr, cml_error},
        {"-h before an -s", {"-h", "-s"}, nullptr, cml_error},
        {"-hs in one group", {"-hs"}, nullptr, cml_error},
        {"-hi with a path", {"-hi", "path"}, nullptr, cml_error},
        {"help stops handling before a missing input", {"-h", "x"}, nullptr, cml_error},
        {"only output given", with_rest({"-o", "b"}), nullptr, missing_input},
        {"neither path given", rest, nullptr, missing_input},
        {"-i -o and nothing more", {"-i", "-o"}, nullptr, missing_output},
        {"input only", with_rest({"--input=a"}), nullptr, missing_output},
        {"posix order leaves every option unread", {"x", "-i", "a", "-o", "b"}, "1", missing_input},
        {"posix order with any non-empty value", {"x", "-i", "a", "-o", "b"}, "yes", missing_input},
        {"posix order: options before the operand count",
         {"-i", "a", "x", "-o", "b"},
         "1",
         missing_output},
        {"posix order does not read a bad option after the operand",
         {"x", "-q"},
         "1",
         missing_input},
    };
    for (const ComplaintCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        std::optional<RunSettings> settings = read_cml(c.args, c.posixly_correct, out);
        EXPECT_FALSE(settings.has_value());
        EXPECT_EQ(out.str(), reading + c.message);
    }
}

struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    std::string report;  // the whole report
};

// Each line must end the step with its report, after the progress line only.
void expect_failures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        std::optional<std::string> report;
        try {
            read_cml(c.args, nullptr, out);
        } catch (const RunFailure& f) {
            report = f.what();
        }
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(out.str(), reading);
    }
}

TEST(ReadCmlTest, FailuresNameWhatFailed) {
    const std::vector<FailureCase> cases = {
        {"unknown letter after -h", {"-h", "-x"}, "unknown option -x"},
        {"unknown letter grouped with h", {"-hx"}, "unknown option -x"},
        {"unknown letter in an otherwise complete line", with_rest({"-i", "a", "-o", "b", "-z"}),
         "unknown option -z"},
        {"wrong case in a long name",
         {"--Input=x"},
         "ambiguous or unknown option --Input: did you mean --input?"},
        {"long name longer than any",
         {"--inputx=1"},
         "ambiguous or unknown option --inputx: did you mean --input?"},
        {"--input last", {"-i", "a", "--input"}, "option --input requires a value"},
        {"-i last", {"-h", "-i"}, "option -i requires a value"},
        {"value for help", {"--help=1"}, "option --help takes no value"},
        {"-s alone", {"-s"}, "-s option is not supported"},
        {"-sp splits into -s and -p", {"-sp", "x"}, "-s option is not supported"},
        {"-s before -h", {"-s", "-h"}, "-s option is not supported"},
        {"-s in a complete line", with_rest({"-i", "a", "-o", "b", "-s"}),
         "-s option is not supported"},
        {"-s wins over a missing input", {"-s", "-o", "b"}, "-s option is not supported"},
        {"no population path",
         {"-i", "a", "-o", "b", "--selectedParams", "A", "-r", "7"},
         "no population list path was given (-p/--population)"},
        {"nothing beyond the paths",
         {"-i", "a", "-o", "b"},
         "no population list path was given (-p/--population)"},
        {"no selected parameters",
         {"-i", "a", "-o", "b", "-p", "p", "-r", "7"},
         "no selected-parameters list was given (--selectedParams)"},
        {"no run id",
         {"-i", "a", "-o", "b", "-p", "p", "--selectedParams", "A"},
         "no run id was given (-r/--runID)"},
        {"bad thread count before a missing input",
         {"-t", "0", "-o", "b"},
         "option --threads: \"0\" is not a whole number of threads from 1 to 1024"},
    };
    expect_failures(cases);
}

TEST(ReadCmlTest, CompleteLineYieldsAllSixFields) {
    std::ostringstream out;
    std::optional<RunSettings> s = read_cml({"-i", "in.csv", "-o", "out.csv", "-p", "pop.txt",
                                             "--selectedParams", "[DNA, EdU, pH3]", "-r", "7"},
                                            nullptr, out);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(out.str(), reading);
    EXPECT_EQ(s->input_path, "in.csv");
    EXPECT_EQ(s->output_path, "out.csv");
    EXPECT_EQ(s->population_path, "pop.txt");
    EXPECT_EQ(s->shared.derived_param, "Vantile Population_7");
    EXPECT_EQ(s->shared.run_id, "7");
    EXPECT_EQ(s->shared.selected_features, (std::vector<std::string>{"DNA", "EdU", "pH3"}));
}

// Each case adds its arguments to an otherwise complete command line.
struct FieldCase {
    const char* what;
    std::vector<std::string> args;
    const char* posixly_correct;
    RunSettings expected;  // only the fields that are set are compared
};

RunSettings field(std::optional<std::string> RunSettings::*member, std::string value) {
    RunSettings s;
    s.*member = std::move(value);
    return s;
}

RunSettings run_id(std::string id) {
    RunSettings s;
    s.shared.derived_param = "Vantile Population_" + id;
    s.shared.run_id = std::move(id);
    return s;
}

RunSettings features(std::vector<std::string> patterns) {
    RunSettings s;
    s.shared.selected_features = std::move(patterns);
    return s;
}

TEST(ReadCmlTest, FieldsTakeTheirValueExactly) {
    using S = RunSettings;
    const std::vector<FieldCase> cases = {
        {"--in=x", {"--in=x"}, nullptr, field(&S::input_path, "x")},
        {"--input=x", {"--input=x"}, nullptr, field(&S::input_path, "x")},
        {"--input x", {"--input", "x"}, nullptr, field(&S::input_path, "x")},
        {"-ix", {"-ix"}, nullptr, field(&S::input_path, "x")},
        {"-i x", {"-i", "x"}, nullptr, field(&S::input_path, "x")},
        {"-i=x", {"-i=x"}, nullptr, field(&S::input_path, "=x")},
        {"last -i wins", {"-i", "a", "-i", "b"}, nullptr, field(&S::input_path, "b")},
        {"empty input path passes", {"--input="}, nullptr, field(&S::input_path, "")},
        {"values are not trimmed", {"-i", " a b "}, nullptr, field(&S::input_path, " a b ")},
        {"--input -- keeps scanning",
         {"--input", "--", "-o", "late"},
         nullptr,
         field(&S::output_path, "late")},
        {"--input takes --", {"--input", "--"}, nullptr, field(&S::input_path, "--")},
        {"empty POSIXLY_CORRECT is unset",
         {"x", "-i", "a", "-o", "b"},
         "",
         field(&S::output_path, "b")},
        {"unset POSIXLY_CORRECT", {"x", "-i", "a"}, nullptr, field(&S::input_path, "a")},
        {"-p joined", {"-pP"}, nullptr, field(&S::population_path, "P")},
        {"--pop=", {"--pop="}, nullptr, field(&S::population_path, "")},
        {"-r 7", {"-r", "7"}, nullptr, run_id("7")},
        {"-r7", {"-r7"}, nullptr, run_id("7")},
        {"--runID 7", {"--runID", "7"}, nullptr, run_id("7")},
        {"--r=7", {"--r=7"}, nullptr, run_id("7")},
        {"--runID=", {"--runID="}, nullptr, run_id("")},
        {"last run id wins", {"-r", "1", "-r", "two"}, nullptr, run_id("two")},
        {"[A], [B]", {"--selectedParams", "[A], [B]"}, nullptr, features({"A", "B"})},
        {"two spaces", {"--selectedParams", "A,  B"}, nullptr, features({"A", " B"})},
        {"trailing comma space", {"--selectedParams", "A, B, "}, nullptr, features({"A", "B", ""})},
        {"empty list value", {"--selectedParams="}, nullptr, features({""})},
        {"no split without space", {"--s=A,B"}, nullptr, features({"A,B"})},
        {"last list wins", {"--s", "A", "--selectedParams", "B, C"}, nullptr, features({"B", "C"})},
        {"report path",
         {"--qc-report", "page.html"},
         nullptr,
         field(&S::qc_report_path, "page.html")},
        {"report path by prefix",
         {"--q=page.html"},
         nullptr,
         field(&S::qc_report_path, "page.html")},
        {"last report path wins",
         {"--qc-report=a", "--qc-report", "b/c.html"},
         nullptr,
         field(&S::qc_report_path, "b/c.html")},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The base goes first so that the case's own options come later and win.
        std::vector<std::string> args = with_rest({"-i", "base-in", "-o", "base-out"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out;
        std::optional<RunSettings> s = read_cml(args, c.posixly_correct, out);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(out.str(), reading);
        const RunSettings& e = c.expected;
        if (e.input_path) {
            EXPECT_EQ(s->input_path, e.input_path);
        }
        if (e.output_path) {
            EXPECT_EQ(s->output_path, e.output_path);
        }
        if (e.population_path) {
            EXPECT_EQ(s->population_path, e.population_path);
        }
        if (e.shared.derived_param) {
            EXPECT_EQ(s->shared.derived_param, e.shared.derived_param);
        }
        if (e.shared.run_id) {
            EXPECT_EQ(s->shared.run_id, e.shared.run_id);
        }
        if (e.shared.selected_features) {
            EXPECT_EQ(s->shared.selected_features, e.shared.selected_features);
        }
        if (e.qc_report_path) {
            EXPECT_EQ(s->qc_report_path, e.qc_report_path);
        }
    }
}

TEST(ReadCmlTest, NoReportPathWithoutTheOption) {
    std::ostringstream out;
    std::optional<RunSettings> s = read_cml(with_rest({"-i", "a", "-o", "b"}), nullptr, out);
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->qc_report_path.has_value());
}

// The page would replace the sample or a file the host reads back.
TEST(ReadCmlTest, ReportPathMustNameAFileOfItsOwn) {
    const std::vector<FailureCase> cases = {
        {"empty", with_rest({"-i", "a", "-o", "b", "--qc-report="}),
         "option --qc-report: the path is empty"},
        {"the output CSV", with_rest({"-i", "a", "-o", "b", "--qc-report", "b"}),
         "option --qc-report: 'b' is also the output CSV (-o/--output); the report would replace it"},
        {"the output CSV by another spelling",
         with_rest({"-i", "a", "-o", "dir/b", "--qc-report", "dir/./x/../b"}),
         "option --qc-report: 'dir/./x/../b' is also the output CSV (-o/--output); the report "
         "would replace it"},
        {"the input", with_rest({"-i", "a", "-o", "b", "--qc-report", "./a"}),
         "option --qc-report: './a' is also the input file (-i/--input); the report would "
         "replace it"},
        {"the population list", with_rest({"-i", "a", "-o", "b", "--qc-report", "pop.txt"}),
         "option --qc-report: 'pop.txt' is also the population list (-p/--population); the "
         "report would replace it"},
    };
    expect_failures(cases);
}

// A result file that is the input would replace the sample with its results:
// the report names the option at fault and the input, before any reading.
TEST(ReadCmlTest, ResultPathsMayNotNameTheInput) {
    const std::vector<FailureCase> cases = {
        {"the output CSV",
         {"-i", "a", "-o", "a", "-p", "pop.txt", "--s", "[A, B]", "-r", "7"},
         "option -o/--output: 'a' is the input file (-i/--input) 'a'; the output CSV would "
         "replace it. Give the results a path of their own"},
        {"the output CSV by another spelling",
         {"-i", "dir/a", "-o", "dir/./x/../a", "-p", "pop.txt", "--s", "[A, B]", "-r", "7"},
         "option -o/--output: 'dir/./x/../a' is the input file (-i/--input) 'dir/a'; the "
         "output CSV would replace it. Give the results a path of their own"},
        {"the population list",
         {"-i", "a", "-o", "b", "-p", "./a", "--s", "[A, B]", "-r", "7"},
         "option -p/--population: './a' is the input file (-i/--input) 'a'; the population "
         "list would replace it. Give the results a path of their own"},
    };
    expect_failures(cases);

    std::ostringstream out;
    std::optional<RunSettings> s =
        read_cml({"-i", "a", "-o", "b", "-p", "b", "--s", "[A, B]", "-r", "7"}, nullptr, out);
    ASSERT_TRUE(s.has_value()) << "the population list may share the output CSV's path";
}

TEST(ReadCmlTest, ThreadCountTakesWholeNumbersFromOneTo1024) {
    struct ThreadCase {
        std::vector<std::string> args;
        std::optional<std::size_t> threads;  // nullopt: the value is refused
    };
    const std::vector<ThreadCase> cases = {
        {{}, std::nullopt},  // no option: absent, the driver picks the CPU count
        {{"-t", "1"}, 1},
        {{"-t4"}, 4},
        {{"--threads", "16"}, 16},
        {{"--threads=1024"}, 1024},
        {{"--t=8"}, 8},
        {{"--thr", "3"}, 3},
        {{"-t", "007"}, 7},
        {{"-t", "2", "-t", "5"}, 5},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = with_rest({"-i", "a", "-o", "b"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out;
        std::optional<RunSettings> s = read_cml(args, nullptr, out);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->shared.threads, c.threads);
    }
    for (const std::string bad :
         {"0", "-2", "4x", "", "99999", "1025", " 4", "+4", "1e3", "18446744073709551617"}) {
        SCOPED_TRACE("value \"" + bad + "\"");
        std::ostringstream out;
        std::optional<std::string> report;
        try {
            read_cml(with_rest({"-i", "a", "-o", "b", "--threads=" + bad}), nullptr, out);
        } catch (const RunFailure& f) {
            report = f.what();
        }
        ASSERT_TRUE(report.has_value());
        EXPECT_NE(report->find("--threads"), std::string::npos) << *report;
        EXPECT_NE(report->find("\"" + bad + "\""), std::string::npos) << *report;
        EXPECT_EQ(out.str(), reading);
    }
}

// The analysis options: each value as the run takes it, or refused before
// any data with a report naming the option and the value.
TEST(ReadCmlTest, AnalysisOptionsTakeTheirValuesOrRefuseThem) {
    struct AcceptedCase {
        std::vector<std::string> args;
        std::function<void(const SharedOptions&)> check;
    };
    const std::vector<AcceptedCase> accepted = {
        {{},
         [](const SharedOptions& s) {
             EXPECT_EQ(s.min_cluster_size, std::nullopt);
             EXPECT_EQ(s.transforms, RoleTransforms{});
             EXPECT_EQ(s.doublets, std::nullopt);
         }},
        {{"--min-cluster-size", "2"},
         [](const SharedOptions& s) { EXPECT_EQ(s.min_cluster_size, 2u); }},
        {{"--min-cluster-size=25"},
         [](const SharedOptions& s) { EXPECT_EQ(s.min_cluster_size, 25u); }},
        {{"--m", "0040"}, [](const SharedOptions& s) { EXPECT_EQ(s.min_cluster_size, 40u); }},
        {{"--min=1000000000000"},
         [](const SharedOptions& s) { EXPECT_EQ(s.min_cluster_size, 1'000'000'000'000u); }},
        {{"--m", "30", "--m", "20"},
         [](const SharedOptions& s) { EXPECT_EQ(s.min_cluster_size, 20u); }},
        {{"--asinh", "5"},
         [](const SharedOptions& s) {
             EXPECT_EQ(s.transforms[Role::s_marker], arcsinh_transform(5));
             EXPECT_EQ(s.transforms[Role::dna], identity_transform);
             EXPECT_EQ(s.transforms[Role::mitosis], identity_transform);
         }},
        {{"--a=150"},
         [](const SharedOptions& s) {
             EXPECT_EQ(s.transforms[Role::s_marker], arcsinh_transform(150));
         }},
        {{"--asinh", "0.5"},
         [](const SharedOptions& s) { EXPECT_EQ(s.transforms[Role::s_marker].cofactor, 0.5); }},
        {{"--asinh", ".25"},
         [](const SharedOptions& s) { EXPECT_EQ(s.transforms[Role::s_marker].cofactor, 0.25); }},
        {{"--asinh", "2e3"},
         [](const SharedOptions& s) { EXPECT_EQ(s.transforms[Role::s_marker].cofactor, 2000); }},
        {{"--asinh", "5.", "--asinh", "1E-2"},
         [](const SharedOptions& s) { EXPECT_EQ(s.transforms[Role::s_marker].cofactor, 0.01); }},
        {{"--doublets", "DAPI-H"}, [](const SharedOptions& s) { EXPECT_EQ(s.doublets, "DAPI-H"); }},
        {{"--d=^DAPI-W$"}, [](const SharedOptions& s) { EXPECT_EQ(s.doublets, "^DAPI-W$"); }},
        // One pattern as --selectedParams takes them: brackets removed.
        {{"--doub", "[DAPI-H]"}, [](const SharedOptions& s) { EXPECT_EQ(s.doublets, "DAPI-H"); }},
        // Prefixes that worked before still do.
        {{"--n", "--t", "2"},
         [](const SharedOptions& s) {
             EXPECT_TRUE(s.no_compensation);
             EXPECT_EQ(s.threads, 2u);
         }},
    };
    for (const AcceptedCase& c : accepted) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = with_rest({"-i", "a", "-o", "b"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out;
        std::optional<RunSettings> s = read_cml(args, nullptr, out);
        ASSERT_TRUE(s.has_value());
        c.check(s->shared);
    }

    struct RefusedCase {
        std::string option;
        std::string value;
        std::string reason;  // in the report besides the option and the value
    };
    const std::vector<RefusedCase> refused = {
        {"--min-cluster-size", "1", "a whole number of 2 or more"},
        {"--min-cluster-size", "0", "a whole number of 2 or more"},
        {"--min-cluster-size", "", "a whole number of 2 or more"},
        {"--min-cluster-size", "-5", "a whole number of 2 or more"},
        {"--min-cluster-size", "+5", "a whole number of 2 or more"},
        {"--min-cluster-size", " 5", "a whole number of 2 or more"},
        {"--min-cluster-size", "2.5", "a whole number of 2 or more"},
        {"--min-cluster-size", "1e3", "a whole number of 2 or more"},
        {"--min-cluster-size", "1000000000001", "a whole number of 2 or more"},
        {"--min-cluster-size", "18446744073709551617", "a whole number of 2 or more"},
        {"--asinh", "0", "a number above 0"},
        {"--asinh", "-5", "a number above 0"},
        {"--asinh", "+5", "a number above 0"},
        {"--asinh", "", "a number above 0"},
        {"--asinh", "five", "a number above 0"},
        {"--asinh", "inf", "a number above 0"},
        {"--asinh", "nan", "a number above 0"},
        {"--asinh", "0x10", "a number above 0"},
        {"--asinh", "1e999", "a number above 0"},
        {"--asinh", "1e-999", "a number above 0"},
        {"--asinh", "5 ", "a number above 0"},
        {"--asinh", "5,0", "a number above 0"},
        {"--asinh", ".", "a number above 0"},
        {"--asinh", "1e", "a number above 0"},
        {"--doublets", "", "holds no pattern"},
        {"--doublets", "DAPI-(H", "not a valid regular expression"},
        {"--doublets", "DAPI-(H]", "not a valid regular expression"},
        {"--doublets", "[DAPI-H, DAPI-W]", "names more than one column"},
        {"--doublets", "[]", "holds no pattern"},
        {"--doublets", "[DAPI-(H]", "(read as \"DAPI-(H\") is not a valid regular expression"},
    };
    for (const RefusedCase& c : refused) {
        SCOPED_TRACE(c.option + " \"" + c.value + "\"");
        std::ostringstream out;
        std::optional<std::string> report;
        try {
            read_cml(with_rest({"-i", "a", "-o", "b", c.option + "=" + c.value}), nullptr, out);
        } catch (const RunFailure& f) {
            report = f.what();
        }
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->rfind("option " + c.option + ": ", 0), 0u) << *report;
        if (!c.value.empty()) {
            EXPECT_NE(report->find("\"" + c.value + "\""), std::string::npos) << *report;
        }
        EXPECT_NE(report->find(c.reason), std::string::npos) << *report;
        EXPECT_EQ(out.str(), reading);
    }
}

// --version is handled in command-line order like --help. asks_for_version,
// which the driver asks before it prints anything, must agree with read_cml
// on every command line.
TEST(ReadCmlTest, VersionEndsTheStepWhereItIsReached) {
    const std::string version = version_line(classifier_program) + "\n";
    struct VersionCase {
        const char* what;
        std::vector<std::string> args;
        const char* posixly_correct;
        std::optional<std::string> message;  // after "Reading CML..."; nullopt: a failure
    };
    const std::vector<VersionCase> cases = {
        {"alone", {"--version"}, nullptr, version},
        {"shortest prefix", {"--v"}, nullptr, version},
        {"in a complete line", with_rest({"-i", "a", "-o", "b", "--vers"}), nullptr, version},
        {"before a missing output path", {"-i", "a", "--version"}, nullptr, version},
        {"before a missing input path", {"--version", "-o", "b"}, nullptr, version},
        {"before help", {"--version", "-h"}, nullptr, version},
        {"before -s", {"--version", "-s"}, nullptr, version},
        {"before a bad thread count", {"--version", "-t", "0"}, nullptr, version},
        {"after an operand", {"x", "--version"}, nullptr, version},
        {"after help", {"-h", "--version"}, nullptr, cml_error},
        {"after -s", {"-s", "--version"}, nullptr, std::nullopt},
        {"after a bad thread count", {"-t", "0", "--version"}, nullptr, std::nullopt},
        {"before a parser error", {"--version", "-x"}, nullptr, std::nullopt},
        {"with a value", {"--version=1"}, nullptr, std::nullopt},
        {"as the value of an option", {"-i", "--version"}, nullptr, missing_output},
        {"after --", {"--", "--version"}, nullptr, missing_input},
        {"after an operand in posix order", {"x", "--version"}, "1", missing_input},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        std::optional<std::string> message;
        try {
            EXPECT_FALSE(read_cml(c.args, c.posixly_correct, out).has_value());
            message = out.str().substr(std::min(out.str().size(), reading.size()));
        } catch (const RunFailure&) {
            EXPECT_EQ(out.str(), reading);
        }
        EXPECT_EQ(out.str().rfind(reading, 0), 0u);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(asks_for_version(c.args, c.posixly_correct), c.message == version);
    }
}

TEST(ReadCmlTest, NoCompensationIsOffUntilGiven) {
    std::ostringstream out;
    std::optional<RunSettings> plain = read_cml(with_rest({"-i", "a", "-o", "b"}), nullptr, out);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->shared.no_compensation);
    for (const std::vector<std::string>& given :
         {std::vector<std::string>{"--no-compensation"}, {"--no"}, {"--n", "--no-compensation"}}) {
        std::vector<std::string> args = with_rest({"-i", "a", "-o", "b"});
        args.insert(args.begin(), given.begin(), given.end());
        std::optional<RunSettings> s = read_cml(args, nullptr, out);
        ASSERT_TRUE(s.has_value());
        EXPECT_TRUE(s->shared.no_compensation);
    }
}

TEST(ReadCmlTest, ProgressLineComesBeforeAParserError) {
    std::ostringstream out;
    EXPECT_THROW(read_cml({"-x"}, nullptr, out), RunFailure);
    EXPECT_EQ(out.str(), reading);
}

}  // namespace
