#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/read_cml.h"
#include "run_failure.h"

namespace {

std::optional<std::string> failure_of(const std::vector<std::string>& args,
                                      const char* posixly_correct = nullptr) {
    try {
        read_batch_options(args, posixly_correct);
    } catch (const RunFailure& f) {
        return f.what();
    }
    return std::nullopt;
}

TEST(BatchOptionsTest, ReadsEveryOptionInTheClassifiersSpellings) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    // Each gives the same settings: results "out", patterns A and B, run 7,
    // 3 threads, no reports, inputs "plate" and "x.fcs".
    const std::vector<Case> cases = {
        {"separate values",
         {"--selectedParams", "[A, B]", "-r", "7", "-o", "out", "-t", "3", "--no-reports", "plate",
          "x.fcs"}},
        {"joined values",
         {"--selectedParams=[A, B]", "-r7", "-oout", "-t3", "--no-reports", "plate", "x.fcs"}},
        {"long names and prefixes",
         {"--s", "[A, B]", "--run=7", "--out", "out", "--th=3", "--no-r", "plate", "x.fcs"}},
        {"operands first, last value wins",
         {"plate", "x.fcs", "-o", "elsewhere", "-o", "out", "-r", "6", "-r", "7",
          "--selectedParams", "[A, B]", "-t3", "--no-reports"}},
        {"double dash ends the options",
         {"-r7", "-oout", "-t3", "--no-r", "--s=[A, B]", "--", "plate", "x.fcs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchCommandLine line = read_batch_options(c.args, nullptr);
        ASSERT_EQ(line.command, BatchCommand::run);
        const BatchSettings& s = line.settings;
        EXPECT_EQ(s.results_folder, "out");
        EXPECT_EQ(s.shared.selected_features, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(s.shared.run_id, "7");
        EXPECT_EQ(s.shared.derived_param, "Vantile Population_7");
        EXPECT_EQ(s.shared.threads, std::optional<std::size_t>(3));
        EXPECT_FALSE(s.reports);
        EXPECT_EQ(s.inputs, (std::vector<std::string>{"plate", "x.fcs"}));
    }
    const BatchCommandLine defaults =
        read_batch_options({"--selectedParams", "A", "-r", "", "-o", "o", "-"}, nullptr);
    EXPECT_EQ(defaults.settings.shared.threads, std::nullopt);
    EXPECT_TRUE(defaults.settings.reports);
    EXPECT_FALSE(defaults.settings.shared.no_compensation);
    EXPECT_TRUE(read_batch_options({"--no-c", "--s=A", "-r1", "-oo", "in"}, nullptr)
                    .settings.shared.no_compensation);
    EXPECT_EQ(defaults.settings.shared.derived_param, "Vantile Population_");
    EXPECT_EQ(defaults.settings.shared.transforms, RoleTransforms{});
    EXPECT_EQ(defaults.settings.inputs, std::vector<std::string>{"-"});
}

// The options that both programs take read alike in both, into the same
// shared settings: what the batch then hands every sample.
TEST(BatchOptionsTest, SharedOptionsReadAsTheClassifierReadsThem) {
    const std::vector<std::vector<std::string>> cases = {
        {"--selectedParams", "[DAPI-A, EdU-A]", "-r", "7"},
        {"--s=[A,  B, ]", "-r7", "-t3", "--no-c"},
        {"--sel", "A", "--runID=", "--threads", "1024", "--no-compensation"},
        {"-r", "6", "-r", "7", "--s", "X", "--s", "[Y, Z]", "-t", "2", "-t", "5"},
        {"--s=A", "-r7", "--min-cluster-size", "25", "--asinh", "5", "--doublets", "DAPI-H"},
        {"--s=A", "-r7", "--m=30", "--a=0.5", "--d=^DAPI-W$", "--m", "12"},
    };
    for (const std::vector<std::string>& shared : cases) {
        SCOPED_TRACE(::testing::PrintToString(shared));
        std::vector<std::string> classify = {"-i", "in.csv", "-o", "out.csv", "-p", "pop.txt"};
        classify.insert(classify.end(), shared.begin(), shared.end());
        std::ostringstream out;
        const std::optional<RunSettings> run = read_cml(classify, nullptr, out);
        ASSERT_TRUE(run.has_value());
        std::vector<std::string> batch = {"-o", "out"};
        batch.insert(batch.end(), shared.begin(), shared.end());
        batch.push_back("plate");
        const BatchCommandLine line = read_batch_options(batch, nullptr);
        ASSERT_EQ(line.command, BatchCommand::run);
        EXPECT_EQ(line.settings.shared, run->shared);
    }
}

TEST(BatchOptionsTest, HelpAndVersionEndTheHandlingInCommandLineOrder) {
    EXPECT_EQ(read_batch_options({"-h"}, nullptr).command, BatchCommand::help);
    EXPECT_EQ(read_batch_options({"--version", "-h"}, nullptr).command, BatchCommand::version);
}

TEST(BatchOptionsTest, PosixOrderStopsAtTheFirstInput) {
    const BatchCommandLine line = read_batch_options({"-r7", "-oout", "--s=A", "plate", "-h"}, "1");
    EXPECT_EQ(line.command, BatchCommand::run);
    EXPECT_EQ(line.settings.inputs, (std::vector<std::string>{"plate", "-h"}));
    EXPECT_EQ(read_batch_options({"-r7", "-oout", "--s=A", "plate", "-h"}, "").command,
              BatchCommand::help);
}

TEST(BatchOptionsTest, FailuresNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string report;
    };
    const std::vector<Case> cases = {
        {{"--s=A", "-r7", "in"}, "no results folder was given (-o/--output)"},
        {{"-o", "", "--s=A", "-r7", "in"}, "the results folder (-o/--output) is empty"},
        {{"-oout", "-r7", "in"}, "no selected-parameters list was given (--selectedParams)"},
        {{"-oout", "--s=A", "in"}, "no run id was given (-r/--runID)"},
        {{"-oout", "--s=A", "-r7"},
         "no input was given: name sample files or folders after the options"},
        {{"-i", "x"}, "unknown option -i"},
        {{"-p", "x"}, "unknown option -p"},
        {{"--input=x"}, "ambiguous or unknown option --input"},
        {{"--ver=1"}, "option --version takes no value"},
        {{"--no"},
         "ambiguous or unknown option --no: it could be --no-reports or --no-compensation"},
        {{"--no-c=1"}, "option --no-compensation takes no value"},
        {{"--no-reports=yes"}, "option --no-reports takes no value"},
        {{"-o"}, "option -o requires a value"},
        {{"-t", "0", "-h"},
         "option --threads: \"0\" is not a whole number of threads from 1 to 1024"},
        {{"--qc-report", "x"}, "ambiguous or unknown option --qc-report"},
        {{"--min-cluster-size", "1", "-h"},
         "option --min-cluster-size: \"1\" is not a whole number of 2 or more (the minimum "
         "cluster size; at most the number of events that can be clustered)"},
        {{"--asinh=-5"},
         "option --asinh: \"-5\" is not a number above 0 (the cofactor C of arcsinh(x / C): 5 "
         "for mass cytometry, about 150 for fluorescence)"},
        {{"--doublets="}, "option --doublets: \"\" holds no pattern; name the column, e.g. DAPI-H"},
        {{"--doublets", "("},
         "option --doublets: \"(\" is not a valid regular expression: missing closing "
         "parenthesis at offset 1"},
        {{"--doublets", "[A, B]"},
         "option --doublets: \"[A, B]\" names more than one column; give the one pattern of "
         "the DNA stain's height or width column"},
        {{"--min-cluster-size"}, "option --min-cluster-size requires a value"},
        {{"-h", "-x"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(failure_of(c.args), c.report);
    }
}

// Every option of the table, the shared ones too, has its line in the usage
// text, written as "-r, --runID" or "--selectedParams".
TEST(BatchOptionsTest, UsageTextNamesEveryOption) {
    const std::string usage(batch_usage_text());
    std::vector<std::string> lines;
    for (const OptionForm& form : batch_option_forms()) {
        std::string line = "\n  ";
        if (form.letter != '\0')
            line += std::string{'-', form.letter} + (form.long_name.empty() ? "" : ", ");
        if (!form.long_name.empty()) line += "--" + std::string(form.long_name);
        lines.push_back(line + " ");
    }
    for (const std::string& line : lines) EXPECT_NE(usage.find(line), std::string::npos) << line;
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
