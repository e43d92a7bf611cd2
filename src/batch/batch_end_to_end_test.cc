// Whole runs of the batch program on a folder of small generated samples with
// broken ones among them, checked against the classifier run on each sample:
// the same result files byte for byte, the same failure reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/version.h"
#include "fcs_writer.h"
#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ExeResult;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::FcsDataSet;
using testing_support::lines_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::run_exe;
using testing_support::TempDir;
using testing_support::write_fcs_file;
using testing_support::write_file;

const std::string selection = "[DAPI-A, EdU-A, pH3-A]";

// Equal texts, or where they first differ (whole result files are too long to print).
testing::AssertionResult same_text(const std::string& a, const std::string& b) {
    if (a == b) return testing::AssertionSuccess();
    const std::vector<std::string> la = lines_of(a), lb = lines_of(b);
    std::size_t k = 0;
    while (k < la.size() && k < lb.size() && la[k] == lb[k]) ++k;
    return testing::AssertionFailure()
           << "first difference at line " << k + 1 << ": \"" << (k < la.size() ? la[k] : "(end)")
           << "\" against \"" << (k < lb.size() ? lb[k] : "(end)") << "\" (" << la.size() << " and "
           << lb.size() << " lines)";
}

ExeResult run_batch_exe(const std::vector<std::string>& args) {
    return run_exe(CELLCYCLE_BATCH_EXE, args);
}

std::string sample_csv(std::size_t events, std::uint64_t seed) {
    SampleOptions options;
    options.events = events;
    options.seed = seed;
    std::ostringstream csv;
    write_sample(csv, options);
    return csv.str();
}

// A plate folder: good samples of a few thousand events and broken ones, and
// what the classifier writes or reports for each.
struct Plate {
    TempDir dir;
    fs::path folder = dir.path / "plate 7";
    std::vector<std::string> good = {"p7_A1", "p7_A2", "p7_B1", "p7_H12"};
    std::map<std::string, std::string> broken;  // name -> the classifier's report

    Plate() {
        fs::create_directory(folder);
        std::uint64_t seed = 11;
        for (const std::string& name : good) {
            write_file(file(name + ".csv"), sample_csv(1500 + 400 * seed % 1700, seed));
            ++seed;
        }
        // No column matches the S marker; too few events to cluster.
        write_file(file("p7_C3.csv"), "EventNumberDP,DAPI-A\n1,2\n");
        write_file(file("p7_D4.csv"), sample_csv(1, 5));
        for (const char* name : {"p7_C3", "p7_D4"}) {
            const ExeResult r =
                classify(file(std::string(name) + ".csv"), dir.file("x.csv"), dir.file("x.txt"));
            EXPECT_NE(r.status, 0);
            EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
            broken[name] = r.err.substr(7);
        }
    }

    std::string file(const std::string& file_name) const { return (folder / file_name).string(); }

    static ExeResult classify(const std::string& input, const std::string& output,
                              const std::string& populations) {
        return run_classifier_exe({"-i", input, "-o", output, "-p", populations, "--selectedParams",
                                   selection, "-r", "7"});
    }
};

TEST(BatchEndToEndTest, EverySampleAsTheClassifierWritesItAndFailuresReportedInInputOrder) {
    Plate plate;
    const std::string out = plate.dir.file("results");
    // A file of an earlier run beside a sample that now fails goes away.
    fs::create_directory(out);
    write_file(out + "/p7_C3.results.csv", "stale\n");

    const ExeResult batch = run_batch_exe(
        {"--selectedParams", selection, "-r", "7", "-o", out, "-t", "3", plate.folder.string()});
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(batch.err, "Error: sample p7_C3: " + plate.broken["p7_C3"] +
                             "Error: sample p7_D4: " + plate.broken["p7_D4"]);

    std::vector<std::string> expected_files = {"summary.html", "summary.tsv"};
    for (const std::string& name : plate.good) {
        SCOPED_TRACE(name);
        const ExeResult classifier = Plate::classify(
            plate.file(name + ".csv"), plate.dir.file("c.csv"), plate.dir.file("c.txt"));
        ASSERT_EQ(classifier.status, 0) << classifier.err;
        EXPECT_TRUE(same_text(read_file(out + "/" + name + ".results.csv"),
                              read_file(plate.dir.file("c.csv"))));
        EXPECT_TRUE(same_text(read_file(out + "/" + name + ".populations.txt"),
                              read_file(plate.dir.file("c.txt"))));
        const std::string page = read_file(out + "/" + name + ".report.html");
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
        EXPECT_NE(page.find(name + ".csv"), std::string::npos) << "the page names its input";
        for (const char* suffix : {".populations.txt", ".report.html", ".results.csv"}) {
            expected_files.push_back(name + suffix);
        }
    }
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(names_in(out), expected_files);
}

// The phase each derived value of a result file stands for.
std::string phase_of_value(const std::string& value) {
    static const std::map<std::string, std::string> gates = {
        {"1000", "G1"},       {"2000", "G2M"}, {"3000", "S"}, {"5000", "Other"},
        {"6000", "Outliers"}, {"7000", "G2"},  {"8000", "M"}, {"", "Unnamed"}};
    auto it = gates.find(value);
    return it != gates.end() ? it->second : value;
}

std::vector<std::string> tab_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

double share(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

std::string fixed3(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", x);
    return text;
}

// The summary's rows against the classifier's own result files: the events of
// each phase counted from the gate numbers, and their shares.
TEST(BatchEndToEndTest, SummaryRowsAgreeWithTheResultFiles) {
    Plate plate;
    const std::string out = plate.dir.file("results");
    ASSERT_EQ(run_batch_exe({"--selectedParams", selection, "-r", "7", "-o", out, "--no-reports",
                             plate.folder.string()})
                  .status,
              1);
    const std::vector<std::string> lines = lines_of(read_file(out + "/summary.tsv"));
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> header = tab_fields(lines[0]);
    const std::vector<std::string> fixed = {
        "sample",           "file",    "status", "error", "events", "clusterable_events",
        "min_cluster_size", "clusters"};
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 8), fixed);
    const std::vector<std::string> last = {
        "g1_dna_cv",        "g2_g1_ratio",      "s_fraction",      "g2m_fraction",
        "outliers_percent", "model_g1_percent", "model_s_percent", "model_g2m_percent",
        "warnings",         "doubtful_phases",  "notes",           "version",
        "selected_params",  "run_id",           "seconds"};
    EXPECT_EQ(std::vector<std::string>(header.end() - 15, header.end()), last);

    const std::vector<std::string> order = {"p7_A1", "p7_A2", "p7_B1", "p7_C3", "p7_D4", "p7_H12"};
    for (std::size_t row = 1; row < lines.size(); ++row) {
        const std::vector<std::string> fields = tab_fields(lines[row]);
        ASSERT_EQ(fields.size(), header.size());
        std::map<std::string, std::string> cell;
        for (std::size_t k = 0; k < header.size(); ++k) cell[header[k]] = fields[k];
        const std::string& name = order[row - 1];
        SCOPED_TRACE(name);
        EXPECT_EQ(cell["sample"], name);
        EXPECT_EQ(cell["file"], plate.file(name + ".csv"));
        EXPECT_EQ(cell["version"], std::string(program_version()));
        EXPECT_EQ(cell["selected_params"], selection);
        EXPECT_EQ(cell["run_id"], "7");
        if (plate.broken.count(name)) {
            EXPECT_EQ(cell["status"], "failed");
            std::string report = plate.broken[name];
            report.pop_back();  // its line feed
            EXPECT_EQ(cell["error"], report);
            EXPECT_EQ(cell["events"], "");
            continue;
        }
        EXPECT_EQ(cell["status"], "ok");
        EXPECT_EQ(cell["error"], "");

        std::map<std::string, std::size_t> counts;
        std::vector<std::string> result_lines =
            lines_of(read_file(out + "/" + name + ".results.csv"));
        const std::size_t events = result_lines.size() - 1;
        for (std::size_t i = 1; i < result_lines.size(); ++i) {
            ++counts[phase_of_value(result_lines[i].substr(result_lines[i].find(',') + 1))];
        }
        const std::size_t classified = events - counts["Outliers"];
        EXPECT_EQ(cell["events"], std::to_string(events));
        for (const auto& [phase, n] : counts) {
            EXPECT_EQ(cell[phase + "_events"], std::to_string(n)) << phase;
            if (phase != "Outliers") {
                EXPECT_EQ(cell[phase + "_percent"], fixed3(share(n, classified))) << phase;
            }
        }
        EXPECT_EQ(cell["outliers_percent"], fixed3(share(counts["Outliers"], events)));
        EXPECT_EQ(cell["s_fraction"],
                  fixed3(share(counts["S"] + counts["S-early"] + counts["S-late"], classified)));
        EXPECT_EQ(cell["g2m_fraction"],
                  fixed3(share(counts["G2"] + counts["G2M"] + counts["M"], classified)));
        EXPECT_EQ(std::stoul(cell["min_cluster_size"]),
                  static_cast<std::size_t>(std::sqrt(static_cast<double>(events * 3))));
    }
    // Without reports: no pages, and the overview links none.
    for (const std::string& file : names_in(out))
        EXPECT_FALSE(file.ends_with(".report.html")) << file;
    EXPECT_EQ(read_file(out + "/summary.html").find(".report.html"), std::string::npos);
}

// The analysis options reach every sample whole: its files are what the
// classifier writes with them, and the summaries say which were given, with
// the doublets of each sample; without them the table has none of their
// columns.
TEST(BatchEndToEndTest, AnalysisOptionsReachEverySampleAndTheSummariesNameThem) {
    TempDir dir;
    const fs::path folder = dir.path / "plate";
    fs::create_directory(folder);
    for (std::uint64_t seed : {1u, 2u}) {
        SampleOptions options;
        options.events = 4000;
        options.seed = seed;
        options.doublet_share = 0.1;
        std::ostringstream csv;
        write_sample(csv, options);
        write_file((folder / ("w" + std::to_string(seed) + ".csv")).string(), csv.str());
    }
    const std::vector<std::string> options = {"--doublets",         "DAPI-H", "--asinh", "150",
                                              "--min-cluster-size", "60"};
    const std::string out = dir.file("results");
    std::vector<std::string> args = {"--selectedParams", selection, "-r", "7", "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder.string());
    const ExeResult batch = run_batch_exe(args);
    ASSERT_EQ(batch.status, 0) << batch.err;

    const std::vector<std::string> lines = lines_of(read_file(out + "/summary.tsv"));
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> header = tab_fields(lines[0]);
    const std::vector<std::string> chosen = {
        "min_cluster_size_option", "asinh_cofactor", "doublets_pattern",
        "doublet_column",          "doublets",       "doublets_percent"};
    EXPECT_EQ(std::vector<std::string>(header.begin() + 8, header.begin() + 14), chosen);
    for (const std::string name : {"w1", "w2"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> classify = {"-i",
                                             (folder / (name + ".csv")).string(),
                                             "-o",
                                             dir.file("c.csv"),
                                             "-p",
                                             dir.file("c.txt"),
                                             "--selectedParams",
                                             selection,
                                             "-r",
                                             "7",
                                             "--qc-report",
                                             dir.file("c.html")};
        classify.insert(classify.end(), options.begin(), options.end());
        ASSERT_EQ(run_classifier_exe(classify).status, 0);
        EXPECT_TRUE(
            same_text(read_file(out + "/" + name + ".results.csv"), read_file(dir.file("c.csv"))));
        EXPECT_TRUE(same_text(read_file(out + "/" + name + ".populations.txt"),
                              read_file(dir.file("c.txt"))));
        const std::vector<std::string> fields = tab_fields(lines[name == "w1" ? 1 : 2]);
        std::map<std::string, std::string> cell;
        for (std::size_t k = 0; k < header.size(); ++k) cell[header[k]] = fields.at(k);
        EXPECT_EQ(cell["min_cluster_size"], "60");
        EXPECT_EQ(cell["min_cluster_size_option"], "60");
        EXPECT_EQ(cell["asinh_cofactor"], "150");
        EXPECT_EQ(cell["doublets_pattern"], "DAPI-H");
        EXPECT_EQ(cell["doublet_column"], "DAPI-H");
        const std::string page = read_file(dir.file("c.html"));
        const std::string fact = "<dt>Doublets excluded</dt><dd>";
        const std::size_t at = page.find(fact);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(page.substr(at + fact.size(), cell["doublets"].size() + 1),
                  cell["doublets"] + " ");
        EXPECT_EQ(cell["doublets_percent"], fixed3(share(std::stoul(cell["doublets"]), 4000)));
        EXPECT_GT(std::stoul(cell["doublets"]), 300u);
    }
    const std::string html = read_file(out + "/summary.html");
    for (const char* part :
         {"S marker as arcsinh(x / 150) of its values (<code>--asinh 150</code>)",
          "minimum cluster size m = 60 (<code>--min-cluster-size 60</code>)",
          "doublets excluded by <code>--doublets DAPI-H</code>",
          "<th class=\"n\">Doublets&#160;%</th>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }

    const std::string plain_out = dir.file("plain");
    ASSERT_EQ(
        run_batch_exe({"--selectedParams", selection, "-r", "7", "-o", plain_out, folder.string()})
            .status,
        0);
    const std::string plain_header = lines_of(read_file(plain_out + "/summary.tsv"))[0];
    for (const std::string& column : chosen) {
        EXPECT_EQ(plain_header.find(column), std::string::npos) << column;
    }
    const std::string plain_html = read_file(plain_out + "/summary.html");
    EXPECT_EQ(plain_html.find("Doublets"), std::string::npos);
    EXPECT_EQ(plain_html.find("--asinh"), std::string::npos);
}

TEST(BatchEndToEndTest, SameFilesWhateverRunsBesideASample) {
    Plate plate;
    // One thread, one sample at a time; and many threads, with a sample given
    // again on its own in a second batch.
    const std::string one = plate.dir.file("one"), many = plate.dir.file("many"),
                      alone = plate.dir.file("alone");
    const std::vector<std::string> common = {"--selectedParams", selection, "-r", "7"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), common.begin(), common.end());
        return run_batch_exe(args);
    };
    EXPECT_EQ(with({"-t1", "-o", one, plate.folder.string()}).status, 1);
    EXPECT_EQ(with({"-t8", "-o", many, plate.folder.string()}).status, 1);
    EXPECT_EQ(with({"-o", alone, plate.file("p7_H12.csv")}).status, 0);
    for (const std::string& name : plate.good) {
        for (const char* suffix : {".results.csv", ".populations.txt"}) {
            const std::string file = name + suffix;
            SCOPED_TRACE(file);
            EXPECT_TRUE(same_text(read_file(many + "/" + file), read_file(one + "/" + file)));
        }
    }
    EXPECT_TRUE(same_text(read_file(alone + "/p7_H12.results.csv"),
                          read_file(one + "/p7_H12.results.csv")));
}

// FCS files (any of the three extensions, told apart by content) beside a CSV
// sample, with and without their spillover matrices applied.
TEST(BatchEndToEndTest, FcsSamplesAsTheClassifierReadsThem) {
    // Two groups that differ only by light spilled from A into B.
    std::vector<std::vector<double>> events;
    for (int i = 0; i < 300; ++i) {
        const double a = i % 2 == 0 ? 1000 + i % 7 : 5000 + i % 5;
        events.push_back({a, 100 + (i % 11) + 0.5 * a});
    }
    std::vector<FcsChannel> channels(2);
    channels[0].name = "A";
    channels[1].name = "B";
    TempDir dir;
    const fs::path folder = dir.path / "instrument";
    fs::create_directory(folder);
    const std::map<std::string, std::string> files = {
        {"a", "a.fcs"}, {"b", "b.FCS"}, {"c", "c.lmd"}};
    for (const auto& [name, file] : files) {
        channels[0].bits = channels[1].bits = name == "a" ? 64 : 32;
        FcsDataSet set = fcs_list_mode(name == "a" ? 'D' : 'F', name == "b", channels, events);
        set.keywords.emplace_back("$SPILLOVER", "2,A,B,1,0.5,0,1");
        write_fcs_file((folder / file).string(), {set});
    }
    write_file((folder / "d.csv").string(), sample_csv(500, 3));  // has no A or B column

    std::map<std::string, std::string> outputs;  // how it was read -> a.results.csv
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, std::vector<std::string>{"--no-compensation"}}) {
        const std::string option = more.empty() ? "compensated" : more.front();
        SCOPED_TRACE(option);
        const std::string out = dir.file("results " + option);
        std::vector<std::string> args = {"--selectedParams", "[A, B]", "-r", "7",
                                         "--no-reports",     "-o",     out,  folder.string()};
        args.insert(args.end(), more.begin(), more.end());
        const ExeResult batch = run_batch_exe(args);
        EXPECT_EQ(batch.status, 1);
        EXPECT_TRUE(batch.err.starts_with("Error: sample d: ")) << batch.err;
        EXPECT_EQ(lines_of(batch.err).size(), 1u) << batch.err;
        for (const auto& [name, file] : files) {
            SCOPED_TRACE(file);
            std::vector<std::string> classify_args = {"-i",
                                                      (folder / file).string(),
                                                      "-o",
                                                      dir.file("c.csv"),
                                                      "-p",
                                                      dir.file("c.txt"),
                                                      "--selectedParams",
                                                      "[A, B]",
                                                      "-r",
                                                      "7"};
            classify_args.insert(classify_args.end(), more.begin(), more.end());
            const ExeResult classifier = run_classifier_exe(classify_args);
            ASSERT_EQ(classifier.status, 0) << classifier.err;
            EXPECT_TRUE(same_text(read_file(out + "/" + name + ".results.csv"),
                                  read_file(dir.file("c.csv"))));
            EXPECT_TRUE(same_text(read_file(out + "/" + name + ".populations.txt"),
                                  read_file(dir.file("c.txt"))));
        }
        outputs[option] = read_file(out + "/a.results.csv");
    }
    EXPECT_FALSE(same_text(outputs["compensated"], outputs["--no-compensation"]))
        << "the spillover matrix changes the run";
}

TEST(BatchEndToEndTest, RefusalsComeBeforeAnyWork) {
    Plate plate;
    write_file(plate.dir.file("p7_A1.fcs"), sample_csv(100, 1));
    const std::string out = plate.dir.file("never");
    struct Case {
        std::vector<std::string> inputs;
        std::string report;
    };
    const std::vector<Case> cases = {
        {{plate.folder.string(), plate.dir.file("p7_A1.fcs")},
         "two samples would both be named \"p7_A1\": \"" + plate.file("p7_A1.csv") + "\" and \"" +
             plate.dir.file("p7_A1.fcs") + "\""},
        {{plate.dir.file("nothing")},
         "no such sample file or folder: \"" + plate.dir.file("nothing") + "\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--selectedParams", selection, "-r", "7", "-o", out};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const ExeResult r = run_batch_exe(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Error: " + c.report + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
    const ExeResult same = run_batch_exe({"--selectedParams", selection, "-r", "7", "-o",
                                          plate.folder.string(), plate.folder.string()});
    EXPECT_EQ(same.status, 2);
    EXPECT_EQ(names_in(plate.folder).size(), plate.good.size() + 2);
}

TEST(BatchEndToEndTest, AResultsFolderThatCannotBeWrittenStopsTheBatchBeforeAnySample) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    Plate plate;
    const std::string out = plate.dir.file("locked");
    fs::create_directory(out);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    const ExeResult r =
        run_batch_exe({"--selectedParams", selection, "-r", "7", "-o", out, plate.folder.string()});
    fs::permissions(out, fs::perms::owner_all);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "Error: the results folder \"" + out + "\" cannot be written: Permission denied\n");
    EXPECT_TRUE(names_in(out).empty());
}

TEST(BatchEndToEndTest, UsageVersionAndCommandLineFailures) {
    const ExeResult help = run_batch_exe({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: cellcycle-batch ")) << help.out;
    EXPECT_EQ(help.err, "");

    const ExeResult bare = run_batch_exe({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err, help.out);
    EXPECT_EQ(bare.out, "");

    const ExeResult version = run_batch_exe({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("cellcycle-batch ")) << version.out;
    EXPECT_EQ(version.out, "cellcycle-batch " + run_classifier_exe({"--version"}).out.substr(19));

    const ExeResult missing = run_batch_exe({"-r", "7", "-o", "x", "in"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "Error: no selected-parameters list was given (--selectedParams)\n");
}

}  // namespace
