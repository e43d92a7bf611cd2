// Whole runs with the report page: the console and the result files stay what they are
// without it, the page comes after them and holds the run's counts, and a page that
// cannot be written fails the run while the result files stay complete.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::lines_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::TempDir;
using testing_support::write_file;

const std::string example = std::string(CELLCYCLE_SOURCE_DIR) + "/examples/sample.csv";
const std::string example_selection = "[DAPI-A, EdU-A, pH3-A]";

// Events per population as the page's statistics table gives them, commas removed.
std::map<std::string, std::string> page_counts(const std::string& page) {
    std::map<std::string, std::string> counts;
    const std::regex row(
        "<tr data-population=\"([^\"]*)\">.*?<td class=\"n events\">([0-9,]+)</td>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row);
         it != std::sregex_iterator(); ++it) {
        std::string n = (*it)[2];
        n.erase(std::remove(n.begin(), n.end(), ','), n.end());
        counts[(*it)[1]] = n;
    }
    return counts;
}

// The phase count lines of the console: name -> count.
std::map<std::string, std::string> console_counts(const std::string& out) {
    std::map<std::string, std::string> counts;
    for (const std::string& line : lines_of(out)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0) counts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return counts;
}

struct QcReportRunTest : ::testing::Test {
    TempDir dir;
    std::string in = example;
    std::string out = dir.file("out.csv");
    std::string pop = dir.file("pop.txt");
    std::string page = dir.file("report.html");

    ExeResult run(const std::string& selection, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-i",      in,   "-o", out, "-p", pop, "--selectedParams",
                                         selection, "-r", "7"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_classifier_exe(args);
    }
};

TEST_F(QcReportRunTest, PageComesAfterUnchangedResultsAndHoldsTheRunsCounts) {
    ExeResult plain = run(example_selection);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plain_out = read_file(out);
    const std::string plain_pop = read_file(pop);
    std::filesystem::remove(out);
    std::filesystem::remove(pop);

    ExeResult with_page = run(example_selection, {"--qc-report", page});
    ASSERT_EQ(with_page.status, 0) << with_page.err;
    EXPECT_EQ(with_page.err, "");
    EXPECT_EQ(with_page.out, plain.out);
    EXPECT_EQ(read_file(out), plain_out);
    EXPECT_EQ(read_file(pop), plain_pop);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"out.csv", "pop.txt", "report.html"}));

    const std::string html = read_file(page);
    EXPECT_EQ(page_counts(html), console_counts(plain.out));
    for (const char* part :
         {"id=\"dna-histogram\"", "id=\"dna-s-marker\"", "id=\"dna-mitosis\"",
          "<code>DAPI-A</code>", "<code>pH3-A</code>", "sample.csv \xC2\xB7 run 7",
          "<dt>Events read</dt><dd>10,000</dd>", "<dt>Minimum cluster size m</dt><dd>173 ",
          "<dt>Clusters found</dt><dd>4</dd>",
          // The bundled example raises no doubt; its few S-marker values
          // of 0 or below stay a figure among the checks.
          "<h2>No warnings</h2>", "id=\"checks-passed\"",
          "<b>S-marker values of 0 or below</b>: 35 (0.3% of all"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(html.find("data-code="), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        html,
        std::regex(
            "<dt>Run started</dt><dd>[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}</dd>")));
    EXPECT_TRUE(std::regex_search(
        html, std::regex("<dt>Time taken</dt><dd>([0-9]+ ms|[0-9]+\\.[0-9]{2} s)</dd>")));
}

TEST_F(QcReportRunTest, PageThatCannotBeWrittenFailsTheRunAfterCompleteResults) {
    ExeResult plain = run(example_selection);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plain_out = read_file(out);
    const std::string plain_pop = read_file(pop);
    std::vector<std::string> console = lines_of(plain.out);
    ASSERT_EQ(console.back(), "Files saved");
    console.pop_back();
    std::string until_count;
    for (const std::string& line : console) until_count += line + "\n";

    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& bad : {dir.file("missing/report.html"), dir.file("folder")}) {
        SCOPED_TRACE(bad);
        std::filesystem::remove(out);
        std::filesystem::remove(pop);
        ExeResult r = run(example_selection, {"--qc-report=" + bad});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, until_count);  // no "Files saved"
        EXPECT_NE(r.err.find("QC report"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'" + bad + "'"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(out), plain_out);
        EXPECT_EQ(read_file(pop), plain_pop);
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"folder", "out.csv", "pop.txt"}));
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
    }
}

TEST_F(QcReportRunTest, AnEarlierPageIsReplacedWhole) {
    write_file(page, std::string(5 * 1000 * 1000, 'x'));
    ExeResult r = run(example_selection, {"--qc-report", page});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_file(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(html.find('x' + std::string(20, 'x')), std::string::npos);
    EXPECT_LT(html.size(), 2u * 1000 * 1000);
}

TEST_F(QcReportRunTest, ReportPathOfAResultFileIsRefusedBeforeAnyWork) {
    ExeResult r = run(example_selection, {"--qc-report", out});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "Running Python Script:\n\tReading CML...\n");
    EXPECT_NE(r.err.find("--qc-report"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("output CSV"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// A sample that gives no cluster: one dense group whose density falls off on both sides,
// never parting into two groups of the minimum cluster size. The page says so, with m.
TEST_F(QcReportRunTest, SampleWithoutClustersIsNamedAtOnce) {
    std::string csv = "EventNumberDP,DNA,EdU\n";
    for (int i = -50; i <= 50; ++i) {
        const double t = (i < 0 ? -1.0 : 1.0) * i * i;
        char line[128];
        std::snprintf(line, sizeof line, "%d,%.6f,%.12g\n", i + 51, 5000 + t,
                      i == 0 ? 0.0 : 100.0 * std::exp(t / 2500.0));
        csv += line;
    }
    in = dir.file("events.csv");
    write_file(in, csv);
    ExeResult r = run("[DNA, EdU]", {"--qc-report", page});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Outliers\t101\n"), std::string::npos) << r.out;
    const std::string html = read_file(page);
    EXPECT_EQ(page_counts(html), (std::map<std::string, std::string>{{"Outliers", "101"}}));
    // Its one S-marker value of 0 (1% of the events) is below the limit of a warning; the
    // values show no cell cycle either.
    for (const char* part : {"data-code=\"no-clusters\"", "data-code=\"outliers-high\"",
                             "data-code=\"not-cell-cycle\"", "all 101 events are outliers",
                             "m = 14", "100 events could be clustered",
                             // 100 clusterable events, fewer than 10 m = 140.
                             "data-code=\"few-events\"", "<h2>4 warnings"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(html.find("data-code=\"missing-values\""), std::string::npos);
    EXPECT_EQ(html.find("data-code=\"s-marker-nonpositive\""), std::string::npos);
}

}  // namespace
