// Whole runs of the built program on 1, 2, 3 and 8 threads and on the
// default thread count (-t left out) give the same bytes: the console, the
// result CSV, the population list and the report page, all but the page's
// start time and time taken. The bundled example, a generated sample of some
// 200 000 events (large enough for the reading, conditioning, clustering,
// binning and writing to split their work), real instrument FCS files, and
// every analysis option (the doublet gate, a chosen minimum cluster size, the
// arcsinh scale) on 1, 3 and 8 threads.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::TempDir;

const std::string source_dir = CELLCYCLE_SOURCE_DIR;

// What one run left: its exit status and standard streams, and the files.
struct RunOutput {
    ExeResult result;
    std::string results;      // the result CSV
    std::string populations;  // the population list
    std::string page;         // the report page, its time facts blanked
};

// The page with the values of "Run started" and "Time taken" blanked, the
// only facts that differ from run to run; fails the test if either is
// missing, so that the blanking cannot go stale unseen.
std::string without_time_facts(const std::string& page) {
    std::string kept = page;
    for (const char* fact : {"Run started", "Time taken"}) {
        const std::regex value(std::string("<dt>") + fact + "</dt><dd>[^<]*</dd>");
        EXPECT_TRUE(std::regex_search(kept, value)) << "no '" << fact << "' on the page";
        kept = std::regex_replace(kept, value, std::string("<dt>") + fact + "</dt><dd></dd>");
    }
    return kept;
}

// Runs the classifier on `input` with the report page, on `threads` threads
// (none: the default). Every run writes the same paths, so that nothing in
// the outputs differs by name.
RunOutput classify(const TempDir& dir, const std::string& input, const std::string& selection,
                   const std::optional<std::string>& threads,
                   const std::vector<std::string>& more = {}) {
    const std::string out = dir.file("results.csv"), pop = dir.file("populations.txt"),
                      page = dir.file("report.html");
    for (const std::string& path : {out, pop, page}) std::filesystem::remove(path);
    std::vector<std::string> args = {
        "-i",      input, "-o", out,           "-p", pop, "--selectedParams",
        selection, "-r",  "5",  "--qc-report", page};
    if (threads) {
        args.push_back("-t");
        args.push_back(*threads);
    }
    args.insert(args.end(), more.begin(), more.end());
    RunOutput run;
    run.result = run_classifier_exe(args);
    if (std::filesystem::exists(out)) run.results = read_file(out);
    if (std::filesystem::exists(pop)) run.populations = read_file(pop);
    if (std::filesystem::exists(page)) run.page = without_time_facts(read_file(page));
    return run;
}

// Where two texts first differ, for a failure message that stays short.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const std::size_t from = i < 40 ? 0 : i - 40;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i) + ":\n  ..." + a.substr(from, 80) +
           "\n  ..." + b.substr(from, 80);
}

void expect_same_text(const std::string& what, const std::string& got,
                      const std::string& one_thread) {
    EXPECT_TRUE(got == one_thread)
        << what << " differs from one thread's: " << first_difference(got, one_thread);
}

// The run on one thread must complete; every other thread count must give
// its bytes.
void expect_same_on_every_thread_count(const std::string& input, const std::string& selection,
                                       const std::vector<std::string>& more = {},
                                       const std::vector<std::optional<std::string>>& counts = {
                                           "2", "3", "8", std::nullopt}) {
    TempDir dir;
    const RunOutput one = classify(dir, input, selection, "1", more);
    ASSERT_EQ(one.result.status, 0) << one.result.err;
    ASSERT_EQ(one.result.err, "");
    ASSERT_NE(one.results, "");
    ASSERT_NE(one.populations, "");
    ASSERT_NE(one.page, "");
    for (const std::optional<std::string>& threads : counts) {
        SCOPED_TRACE(threads ? "-t " + *threads : std::string("no -t"));
        const RunOutput many = classify(dir, input, selection, threads, more);
        EXPECT_EQ(many.result.status, 0);
        EXPECT_EQ(many.result.err, "");
        expect_same_text("the console", many.result.out, one.result.out);
        expect_same_text("the result CSV", many.results, one.results);
        expect_same_text("the population list", many.populations, one.populations);
        expect_same_text("the report page", many.page, one.page);
    }
}

TEST(ThreadCountRunTest, ExampleGivesTheSameBytesOnEveryThreadCount) {
    expect_same_on_every_thread_count(source_dir + "/examples/sample.csv",
                                      "[DAPI-A, EdU-A, pH3-A]");
}

TEST(ThreadCountRunTest, LargeSampleGivesTheSameBytesOnEveryThreadCount) {
    TempDir dir;
    const std::string path = dir.file("large.csv");
    {
        std::ofstream csv(path, std::ios::binary);
        SampleOptions options;
        options.events = 200000;
        options.seed = 29;
        write_sample(csv, options);
    }
    // Past the size from which the reader splits the file among threads.
    ASSERT_GT(std::filesystem::file_size(path), std::uintmax_t{8} << 20);
    expect_same_on_every_thread_count(path, "[DAPI-A, EdU-A, pH3-A]");
}

// Each analysis option, on 1, 3 and 8 threads: a generated sample with 10%
// doublets, large enough for the gate's ratios and every other step to split
// their work, and a mass-cytometry sample for the arcsinh scale of counts.
TEST(ThreadCountRunTest, AnalysisOptionsGiveTheSameBytesOnEveryThreadCount) {
    TempDir dir;
    const std::string flow = dir.file("doublets.csv"), mass = dir.file("mass.csv");
    {
        std::ofstream csv(flow, std::ios::binary);
        SampleOptions options;
        options.events = 150000;
        options.seed = 31;
        options.doublet_share = 0.1;
        write_sample(csv, options);
    }
    {
        std::ofstream csv(mass, std::ios::binary);
        SampleOptions options;
        options.events = 6000;
        options.seed = 5;
        options.mass_cytometry = true;
        write_sample(csv, options);
    }
    const std::vector<std::optional<std::string>> counts = {"3", "8"};
    const std::string selection = "[DAPI-A, EdU-A, pH3-A]";
    for (const std::vector<std::string>& more : std::vector<std::vector<std::string>>{
             {"--doublets", "DAPI-H"},
             {"--doublets", "DAPI-W", "--min-cluster-size", "300"},
             {"--asinh", "150"}}) {
        SCOPED_TRACE(more[0] + " " + more[1]);
        expect_same_on_every_thread_count(flow, selection, more, counts);
    }
    expect_same_on_every_thread_count(mass, "[Ir191, I127, Eu153]",
                                      {"--asinh", "5", "--min-cluster-size", "40"}, counts);
}

TEST(ThreadCountRunTest, FcsFilesGiveTheSameBytesOnEveryThreadCount) {
    const std::string real_dir = source_dir + "/tests/data/fcs/";
    struct Case {
        const char* file;
        const char* selection;
    };
    // Whole 16-bit values, and floating values with a spillover matrix.
    for (const Case& c :
         {Case{"fcsparser/facscalibur_fcs20_int16.fcs", "[FL2-A, FL1-H, FL3-H]"},
          Case{"fcsparser/fortessa_fcs30_float_spill.fcs", "[FITC-A, AmCyan-A, PE-Texas Red-A]"}}) {
        SCOPED_TRACE(c.file);
        expect_same_on_every_thread_count(real_dir + c.file, c.selection);
    }
}

}  // namespace
