// Whole runs of the batch program on a folder of small generated samples with
// broken ones among them, checked against the classifier run on each sample:
// the same result files byte for byte, the same failure reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ExeResult;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::run_exe;
using testing_support::TempDir;
using testing_support::write_file;

const std::string selection = "[DAPI-A, EdU-A, pH3-A]";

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
            const ExeResult r = classify(file(std::string(name) + ".csv"), dir.file("x.csv"),
                                         dir.file("x.txt"));
            EXPECT_NE(r.status, 0);
            EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
            broken[name] = r.err.substr(7);
        }
    }

    std::string file(const std::string& file_name) const { return (folder / file_name).string(); }

    static ExeResult classify(const std::string& input, const std::string& output,
                              const std::string& populations) {
        return run_classifier_exe({"-i", input, "-o", output, "-p", populations,
                                   "--selectedParams", selection, "-r", "7"});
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

    std::vector<std::string> expected_files;
    for (const std::string& name : plate.good) {
        SCOPED_TRACE(name);
        const ExeResult classifier = Plate::classify(plate.file(name + ".csv"),
                                                     plate.dir.file("c.csv"), plate.dir.file("c.txt"));
        ASSERT_EQ(classifier.status, 0) << classifier.err;
        EXPECT_EQ(read_file(out + "/" + name + ".results.csv"), read_file(plate.dir.file("c.csv")));
        EXPECT_EQ(read_file(out + "/" + name + ".populations.txt"),
                  read_file(plate.dir.file("c.txt")));
        expected_files.push_back(name + ".populations.txt");
        expected_files.push_back(name + ".results.csv");
    }
    std::vector<std::string> files = names_in(out);
    std::erase_if(files, [](const std::string& f) { return f.starts_with("summary."); });
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(files, expected_files);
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
            EXPECT_EQ(read_file(many + "/" + file), read_file(one + "/" + file));
        }
    }
    EXPECT_EQ(read_file(alone + "/p7_H12.results.csv"), read_file(one + "/p7_H12.results.csv"));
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
    EXPECT_EQ(version.out, "cellcycle-batch " +
                               run_classifier_exe({"--version"}).out.substr(19));

    const ExeResult missing = run_batch_exe({"-r", "7", "-o", "x", "in"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "Error: no selected-parameters list was given (--selectedParams)\n");
}

}  // namespace
