// Whole runs of the built program with the analysis options: the S marker on
// an arcsinh scale clusters the values of 0 and below that its logarithm
// cannot take; the doublet gate excludes a generated sample's doublets as
// Outliers without a console line of its own; a chosen minimum cluster size
// reaches the report, and one beyond the clusterable events ends the run
// where clustering starts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::lines_of;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::TempDir;
using testing_support::write_file;

const std::vector<std::string> progress = {
    "Running Python Script:",  "\tReading CML...", "\tReading Data...",
    "\tPreprocessing Data...", "\tClustering...",  "\tClassifying...",
};

struct AnalysisOptionsRunTest : ::testing::Test {
    TempDir dir;
    std::string in = dir.file("events.csv");
    std::string out = dir.file("out.csv");
    std::string pop = dir.file("pop.txt");
    std::string page = dir.file("report.html");

    ExeResult run(const std::string& selection, const std::vector<std::string>& more = {}) {
        for (const std::string& path : {out, pop, page}) std::filesystem::remove(path);
        std::vector<std::string> args = {
            "-i",      in,   "-o", out,           "-p", pop, "--selectedParams",
            selection, "-r", "7",  "--qc-report", page};
        args.insert(args.end(), more.begin(), more.end());
        return run_classifier_exe(args);
    }

    // The result column, event by event.
    std::vector<std::string> results() const {
        std::vector<std::string> values;
        const std::vector<std::string> rows = lines_of(read_file(out));
        for (std::size_t k = 1; k < rows.size(); ++k)
            values.push_back(rows[k].substr(rows[k].find(',') + 1));
        return values;
    }
};

// A mass-cytometry-like fixture: IdU counts of 0 to 3 in G1 and G2 (three of
// every seven exactly 0, the others spread below their count as instruments
// write them), a thousand in S; DNA and the mitosis marker tight.
// The phase each event must get, in file order.
struct CountsFixture {
    std::string csv;
    std::vector<std::string> phases;
    std::size_t zeros = 0;
};

CountsFixture counts_fixture() {
    struct Blob {
        std::size_t events;
        double dna, idu, mitosis;
        const char* derived;
    };
    const Blob blobs[] = {{240, 100, -1, 50, "1000"},
                          {160, 200, -1, 50, "7000"},
                          {170, 100, 1000, 50, "S-early"},
                          {150, 200, 1000, 300, "S-late"}};
    const int counts[] = {0, 0, 0, 1, 1, 2, 3};
    CountsFixture f;
    f.csv = "EventNumberDP,Ir191,I127,Eu153\n";
    std::size_t event = 0;
    // Interleaved, so that pairing results with events by row is tested.
    std::vector<std::size_t> left;
    for (const Blob& b : blobs) left.push_back(b.events);
    for (std::size_t round = 0; event < 720; ++round) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (left[k] == 0) continue;
            const Blob& b = blobs[k];
            const std::size_t i = b.events - left[k]--;
            const double wobble = static_cast<double>((i * 37) % 21) / 10.0 - 1.0;  // -1 to 1
            // A count n above 0 spread over (n - 1, n], as mass cytometers write them.
            const double spread = static_cast<double>((i * 53) % 100) / 100.0;
            const double idu = b.idu >= 0           ? b.idu * (1.0 + 0.02 * wobble)
                               : counts[i % 7] == 0 ? 0.0
                                                    : counts[i % 7] - spread;
            f.zeros += idu == 0 ? 1 : 0;
            char line[160];
            std::snprintf(line, sizeof line, "%zu,%.3f,%.3f,%.3f\n", ++event, b.dna + 2.0 * wobble,
                          idu, b.mitosis + 2.0 * wobble);
            f.csv += line;
            f.phases.push_back(b.derived);
        }
    }
    return f;
}

// Zero counts are events under --asinh: every event gets its blob's phase.
// Under the logarithm each zero is an outlier and the report says so.
TEST_F(AnalysisOptionsRunTest, ArcsinhClustersTheSMarkersZeroCounts) {
    const CountsFixture f = counts_fixture();
    ASSERT_GT(f.zeros, 150u);
    write_file(in, f.csv);

    const ExeResult logged = run("[Ir191, I127, Eu153]");
    ASSERT_EQ(logged.status, 0) << logged.err;
    const std::vector<std::string> log_results = results();
    std::size_t zero_outliers = 0;
    for (std::size_t i = 0; i < f.phases.size(); ++i) zero_outliers += log_results[i] == "6000";
    EXPECT_GE(zero_outliers, f.zeros);
    EXPECT_NE(read_file(page).find("data-code=\"s-marker-nonpositive\""), std::string::npos);

    for (const std::string cofactor : {"5", "1", "150"}) {
        SCOPED_TRACE("--asinh " + cofactor);
        const ExeResult scaled = run("[Ir191, I127, Eu153]", {"--asinh", cofactor});
        ASSERT_EQ(scaled.status, 0) << scaled.err;
        EXPECT_EQ(scaled.err, "");
        EXPECT_EQ(results(), f.phases);
        EXPECT_EQ(read_file(pop), "G1\nG2\nS-early\nS-late\n");
        std::vector<std::string> console = progress;
        console.insert(console.end(), {"Complete", "G1\t240", "S-early\t170", "G2\t160",
                                       "S-late\t150", "Files saved"});
        EXPECT_EQ(lines_of(scaled.out), console);
        const std::string html = read_file(page);
        EXPECT_EQ(html.find("data-code=\"s-marker-nonpositive\""), std::string::npos);
        EXPECT_NE(html.find("arcsinh(x / " + cofactor +
                            ") of its values, chosen with <code>--asinh " + cofactor + "</code>"),
                  std::string::npos);
        EXPECT_NE(html.find("I127 (S marker, arcsinh scale, cofactor " + cofactor + ")"),
                  std::string::npos);
    }
}

// A generated sample with 10% doublets: the gate on the DNA height or width
// writes at least 90% of them as Outliers, the console keeps its lines, the
// G2 share comes back to the singlets', and the report draws and counts the
// gate.
TEST_F(AnalysisOptionsRunTest, DoubletGateExcludesAGeneratedSamplesDoublets) {
    SampleOptions options;
    options.events = 20000;
    options.seed = 4;
    options.doublet_share = 0.1;
    std::vector<std::string> truth;
    {
        std::ofstream csv(in, std::ios::binary);
        write_sample(csv, options, &truth);
    }
    std::size_t doublets = 0, g2 = 0;
    for (const std::string& t : truth) {
        doublets += t == "Doublet";
        g2 += t == "G2";
    }
    const double g2_truth = static_cast<double>(g2) / static_cast<double>(truth.size() - doublets);
    auto g2_share = [&] {
        const std::vector<std::string> r = results();
        std::size_t classified = 0, g2_events = 0;
        for (const std::string& v : r) {
            classified += v != "6000";
            g2_events += v == "7000";
        }
        return static_cast<double>(g2_events) / static_cast<double>(classified);
    };

    const ExeResult plain = run("[DAPI-A, EdU-A, pH3-A]");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_GT(g2_share() - g2_truth, 0.01);  // G1 doublets read as G2
    for (const std::string pulse : {"DAPI-H", "DAPI-W"}) {
        SCOPED_TRACE(pulse);
        const ExeResult gated = run("[DAPI-A, EdU-A, pH3-A]", {"--doublets", pulse});
        ASSERT_EQ(gated.status, 0) << gated.err;
        EXPECT_EQ(gated.err, "");
        // The console: its lines, then one per phase found, nothing of the gate.
        std::vector<std::string> console = lines_of(gated.out);
        ASSERT_GE(console.size(), 9u);
        EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 6), progress);
        EXPECT_EQ(console[6], "Complete");
        EXPECT_EQ(console.back(), "Files saved");
        for (std::size_t k = 7; k + 1 < console.size(); ++k) {
            const std::string name = console[k].substr(0, console[k].find('\t'));
            EXPECT_NE(read_file(pop).find(name + "\n"), std::string::npos) << console[k];
        }
        const std::vector<std::string> r = results();
        std::size_t caught = 0;
        for (std::size_t i = 0; i < truth.size(); ++i)
            caught += truth[i] == "Doublet" && r[i] == "6000";
        EXPECT_GE(static_cast<double>(caught), 0.9 * static_cast<double>(doublets));
        EXPECT_NEAR(g2_share(), g2_truth, 0.01);
        const std::string html = read_file(page);
        EXPECT_NE(html.find("<figure id=\"doublet-gate\">"), std::string::npos);
        EXPECT_NE(html.find("<dt>Doublets excluded</dt>"), std::string::npos);
        EXPECT_NE(html.find("(\xE2\x88\x9A((events \xE2\x88\x92 doublets) \xC3\x97 parameters))"),
                  std::string::npos);
    }
}

// Failures of the gate's column come after "Reading Data...", name the option
// and leave no file; a chosen m beyond the clusterable events ends the run
// after "Clustering...".
TEST_F(AnalysisOptionsRunTest, FailuresNameTheOptionWhereTheyAreFound) {
    write_file(in, read_file(std::string(CELLCYCLE_SOURCE_DIR) + "/examples/sample.csv"));
    struct Case {
        std::vector<std::string> more;
        std::size_t console_lines;
        std::string report;
    };
    const std::vector<Case> cases = {
        {{"--doublets", "^DAPI-X$"}, 3, "option --doublets: pattern '^DAPI-X$' matches no column"},
        {{"--doublets", "DAPI"},
         3,
         "option --doublets 'DAPI': column \"DAPI-A\" is the DNA column itself"},
        {{"--doublets", "Time"},
         3,
         "option --doublets 'Time': column \"Time\" is named neither as a pulse height"},
        {{"--min-cluster-size", "10000"},
         5,
         "option --min-cluster-size: 10000 is more than the 9965 events that can be clustered; "
         "give a value from 2 to 9965"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more[1]);
        const ExeResult r = run("[DAPI-A, EdU-A, pH3-A]", c.more);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(
            lines_of(r.out),
            std::vector<std::string>(
                progress.begin(), progress.begin() + static_cast<std::ptrdiff_t>(c.console_lines)));
        EXPECT_EQ(r.err.rfind("Error: " + c.report, 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(pop));
        EXPECT_FALSE(std::filesystem::exists(page));
    }
}

// A chosen m is the run's m: the report says so, and a smaller one finds a
// group that the square root misses. In a 2,000-event mass-cytometry sample
// the 56 M cells are fewer than m = 77: they cannot form a cluster, and the
// G2 cluster that takes some of them is named M, which the report's checks
// warn of, naming the option; with m = 30 G2 and M are found apart.
TEST_F(AnalysisOptionsRunTest, AChosenMinimumClusterSizeFindsWhatTheSquareRootMisses) {
    SampleOptions options;
    options.events = 2000;
    options.seed = 1;
    options.mass_cytometry = true;
    {
        std::ofstream csv(in, std::ios::binary);
        write_sample(csv, options);
    }
    const ExeResult square_root = run("[Ir191, I127, Eu153]", {"--asinh", "5"});
    ASSERT_EQ(square_root.status, 0) << square_root.err;
    EXPECT_EQ(read_file(pop), "G1\nM\nOutliers\nS\n");
    const std::string warned = read_file(page);
    EXPECT_NE(warned.find("data-code=\"m-not-high\""), std::string::npos);
    EXPECT_NE(warned.find("data-code=\"m-marker-differs\""), std::string::npos);
    EXPECT_NE(warned.find("--min-cluster-size N below m = 77 lets smaller groups form clusters"),
              std::string::npos);

    const ExeResult chosen =
        run("[Ir191, I127, Eu153]", {"--asinh", "5", "--min-cluster-size", "30"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(read_file(pop), "G1\nG2\nM\nOutliers\nS\n");
    const std::string html = read_file(page);
    EXPECT_NE(
        html.find("<dt>Minimum cluster size m</dt><dd>30 (chosen with <code>--min-cluster-size "
                  "30</code>)</dd>"),
        std::string::npos);
    EXPECT_EQ(html.find("data-code=\"m-not-high\""), std::string::npos);
    EXPECT_EQ(html.find("data-code=\"m-marker-differs\""), std::string::npos);
}

}  // namespace
