// The command-line step as the host sees it: the built program's console
// lines, standard error, exit status and the files it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/version.h"
#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::lines_of;
using testing_support::run_classifier_exe;
using testing_support::TempDir;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string banner = "Running Python Script:";
const std::string reading = "\tReading CML...";
const std::string cml_error =
    "\t\tCommand Line Error: You are missing or including incorrect arguments.";
const std::vector<std::string> missing_input = {"No input file was provided.",
                                                "You need to specify an input file",
                                                "(e.g. -i path/to/your/file/data.fcs)", ""};
const std::vector<std::string> missing_output = {"No output file was provided.",
                                                 "You need to specify an output file",
                                                 "(e.g. -o path/to/your/file/results.csv)", ""};

const Env posix_unset = {{"POSIXLY_CORRECT", "\x01unset"}};

std::vector<std::string> lines(std::vector<std::string> tail) {
    std::vector<std::string> all = {banner, reading};
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// A fixture whose temporary folder holds the paths the runs are given, so
// that any file the program would create there is seen.
struct CliRunTest : ::testing::Test {
    TempDir dir;
    std::string in() const { return dir.file("events.csv"); }
    std::string out() const { return dir.file("out.csv"); }
    std::string pop() const { return dir.file("pop.txt"); }
};

struct ComplaintCase {
    const char* what;
    std::vector<std::string> args;  // "IN", "OUT", "POP" stand for files in the folder
    Env env;
    std::vector<std::string> tail;  // stdout lines after the progress line
};

TEST_F(CliRunTest, ComplaintsEndWithStatusZeroAndNothingOnStandardError) {
    const std::vector<ComplaintCase> cases = {
        {"no arguments", {}, posix_unset, {cml_error}},
        {"only --", {"--"}, posix_unset, {cml_error}},
        {"help among options", {"-o", "OUT", "-h", "-p", "POP"}, posix_unset, {cml_error}},
        {"--he", {"--he"}, posix_unset, {cml_error}},
        {"-h before -s", {"-hs"}, posix_unset, {cml_error}},
        {"a bare file name", {"IN"}, posix_unset, missing_input},
        {"only the output path",
         {"-o", "OUT", "-p", "POP", "--selectedParams", "[A, B]"},
         posix_unset,
         missing_input},
        {"-i -o", {"-i", "-o"}, posix_unset, missing_output},
        {"input but no output",
         {"--input=IN", "-p", "POP", "-r", "7"},
         posix_unset,
         missing_output},
        {"POSIXLY_CORRECT set",
         {"x", "-i", "IN", "-o", "OUT"},
         {{"POSIXLY_CORRECT", "1"}},
         missing_input},
    };
    for (const ComplaintCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a == "IN") a = in();
            if (a == "OUT") a = out();
            if (a == "POP") a = pop();
            if (a == "--input=IN") a = "--input=" + in();
        }
        ExeResult r = run_classifier_exe(args, c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines_of(r.out), lines(c.tail));
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

TEST_F(CliRunTest, MissingInputMessageEndsWithOneEmptyLine) {
    ExeResult r = run_classifier_exe({"-"}, posix_unset);
    EXPECT_EQ(r.out, banner + "\n" + reading +
                         "\nNo input file was provided.\nYou need to specify an input file\n"
                         "(e.g. -i path/to/your/file/data.fcs)\n\n");
}

struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    Env env;
    std::string names;  // what the report on standard error must mention
};

TEST_F(CliRunTest, FailuresEndAfterTheProgressLineWithAReport) {
    const std::vector<std::string> complete_tail = {"-p",     pop(), "--selectedParams",
                                                    "[A, B]", "-r",  "7"};
    auto complete = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"-i", in(), "-o", out()};
        all.insert(all.end(), complete_tail.begin(), complete_tail.end());
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    const std::vector<FailureCase> cases = {
        {"unknown letter after -h", {"-h", "-x"}, posix_unset, "-x"},
        {"unknown letter in a complete line", complete({"-q"}), posix_unset, "-q"},
        {"long name in the wrong case", {"--Input=" + in()}, posix_unset, "--Input"},
        {"long name too long", {"--inputx=1"}, posix_unset, "--inputx"},
        {"-i last", {"-o", out(), "-i"}, posix_unset, "-i"},
        {"--input last", {"--input"}, posix_unset, "--input"},
        {"value for --help", {"--help=1"}, posix_unset, "--help"},
        {"the -s option", complete({"-s"}), posix_unset, "-s option is not supported"},
        {"-sp", {"-sp", pop(), "-i", in(), "-o", out()}, posix_unset, "-s option is not supported"},
        {"no population path",
         {"-i", in(), "-o", out(), "--s", "A", "-r", "7"},
         posix_unset,
         "--population"},
        {"no selected parameters",
         {"-i", in(), "-o", out(), "-p", pop(), "-r", "7"},
         posix_unset,
         "--selectedParams"},
        {"no run id", {"-i", in(), "-o", out(), "-p", pop(), "--s", "A"}, posix_unset, "--runID"},
        // Options after an operand are read when POSIXLY_CORRECT is unset or
        // empty, so the run gets past the input and output checks.
        {"POSIXLY_CORRECT unset", {"x", "-i", in(), "-o", out()}, posix_unset, "--population"},
        {"POSIXLY_CORRECT empty",
         {"x", "-i", in(), "-o", out()},
         {{"POSIXLY_CORRECT", ""}},
         "--population"},
        {"thread count 0", complete({"-t", "0"}), posix_unset, "--threads: \"0\""},
        {"thread count -2", complete({"--threads", "-2"}), posix_unset, "--threads: \"-2\""},
        {"thread count 4x", complete({"-t4x"}), posix_unset, "--threads: \"4x\""},
        {"empty thread count", complete({"--threads="}), posix_unset, "--threads: \"\""},
        {"thread count 99999", complete({"--t=99999"}), posix_unset, "--threads: \"99999\""},
        {"-t without a value", {"-i", in(), "-o", out(), "-t"}, posix_unset, "-t"},
        // The analysis options' values are checked before any data are read.
        {"minimum cluster size 1", complete({"--min-cluster-size", "1"}), posix_unset,
         "--min-cluster-size: \"1\""},
        {"minimum cluster size 2.5", complete({"--m=2.5"}), posix_unset,
         "--min-cluster-size: \"2.5\""},
        {"empty minimum cluster size", complete({"--min-cluster-size="}), posix_unset,
         "--min-cluster-size: \"\""},
        {"cofactor 0", complete({"--asinh", "0"}), posix_unset, "--asinh: \"0\""},
        {"cofactor -5", complete({"--asinh=-5"}), posix_unset, "--asinh: \"-5\""},
        {"cofactor inf", complete({"--a", "inf"}), posix_unset, "--asinh: \"inf\""},
        {"empty doublet pattern", complete({"--doublets="}), posix_unset,
         "--doublets: \"\" holds no pattern"},
        {"invalid doublet pattern", complete({"--doublets", "DAPI-(H"}), posix_unset,
         "--doublets: \"DAPI-(H\" is not a valid regular expression"},
        {"--asinh without a value",
         {"-i", in(), "-o", out(), "--asinh"},
         posix_unset,
         "--asinh requires a value"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExeResult r = run_classifier_exe(c.args, c.env);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(lines_of(r.out), lines({}));
        EXPECT_NE(r.err, "");
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

// A result path that is the input, however it is spelled or linked, ends the
// run before the input is read, with one report naming both options, and
// leaves the input as it was; the population list may share the output's path.
TEST_F(CliRunTest, ResultsNeverReplaceTheInput) {
    const std::string sample =
        testing_support::read_file(CELLCYCLE_SOURCE_DIR "/examples/sample.csv");
    testing_support::write_file(in(), sample);
    std::filesystem::create_symlink(in(), dir.file("link.csv"));
    std::filesystem::create_hard_link(in(), dir.file("hard.csv"));
    struct Case {
        const char* what;
        std::string output;
        std::string population;
        const char* option;
    };
    const std::vector<Case> cases = {
        {"-o is the input", in(), pop(), "-o/--output"},
        {"-o through ./", (dir.path / "." / "events.csv").string(), pop(), "-o/--output"},
        {"-o through a symbolic link", dir.file("link.csv"), pop(), "-o/--output"},
        {"-o through a hard link", dir.file("hard.csv"), pop(), "-o/--output"},
        {"-p through a hard link", out(), dir.file("hard.csv"), "-p/--population"},
        {"-p through a symbolic link", out(), dir.file("link.csv"), "-p/--population"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExeResult r = run_classifier_exe({"-i", in(), "-o", c.output, "-p", c.population,
                                          "--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "7"},
                                         posix_unset);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(lines_of(r.out), lines({}));
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-i/--input"), std::string::npos) << r.err;
        EXPECT_EQ(testing_support::read_file(in()), sample);
        EXPECT_FALSE(std::filesystem::exists(out()));
        EXPECT_FALSE(std::filesystem::exists(pop()));
    }

    ExeResult shared = run_classifier_exe({"-i", in(), "-o", out(), "-p", out(), "--selectedParams",
                                           "[DAPI-A, EdU-A, pH3-A]", "-r", "7"},
                                          posix_unset);
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_EQ(testing_support::read_file(in()), sample);
}

// --version answers with its one line alone: none of the console lines that
// the host reads, nothing on standard error, no file, status 0. Where the
// command line ends or fails before it is reached, the run is as without it.
TEST_F(CliRunTest, VersionPrintsItsOneLineAndNothingElse) {
    const std::string version = "cellcycle-classify " + std::string(program_version()) + "\n";
    const std::vector<std::string> complete = {
        "-i", in(), "-o", out(), "-p", pop(), "--selectedParams", "[A, B]", "-r", "7"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), complete.begin(), complete.end());
        return args;
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> answered = {
        {"alone", {"--version"}},
        {"a prefix", {"--v"}},
        {"after a complete line", with({"--vers"})},
        {"before help", {"--version", "-h"}},
        {"before -s", {"--version", "-s"}},
        {"without an output path", {"-i", in(), "--version"}},
    };
    for (const auto& [what, args] : answered) {
        SCOPED_TRACE(what);
        ExeResult r = run_classifier_exe(args, posix_unset);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, version);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }

    ExeResult help_first = run_classifier_exe({"-h", "--version"}, posix_unset);
    EXPECT_EQ(help_first.status, 0);
    EXPECT_EQ(lines_of(help_first.out), lines({cml_error}));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version", "-x"}, {"--version=1"}, {"-v"}, with({"-s", "--version"})}) {
        SCOPED_TRACE(args.back());
        ExeResult r = run_classifier_exe(args, posix_unset);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(lines_of(r.out), lines({}));
        EXPECT_NE(r.err, "");
    }

    ExeResult posix = run_classifier_exe({"x", "--version"}, {{"POSIXLY_CORRECT", "1"}});
    EXPECT_EQ(lines_of(posix.out), lines(missing_input));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
