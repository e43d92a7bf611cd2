#include "batch/sample_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run_failure.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

std::vector<std::string> names_of(const std::vector<SampleInput>& samples) {
    std::vector<std::string> names;
    for (const SampleInput& s : samples) names.push_back(s.name);
    return names;
}

template <typename Call>
std::optional<std::string> failure_of(Call&& call) {
    try {
        call();
    } catch (const RunFailure& f) {
        return f.what();
    }
    return std::nullopt;
}

TEST(SampleInputsTest, FolderGivesItsSampleFilesInByteOrderAndFilesStandForThemselves) {
    TempDir dir;
    const fs::path plate = dir.path / "plate";
    fs::create_directory(plate);
    for (const char* name : {"b.csv", "A1.FCS", "a.lmd", "B10.fcs", "B2.fcs", "x.y.csv",
                             ".hidden.csv", "._A1.fcs", "notes.txt", "csv", "summary.tsv"}) {
        write_file((plate / name).string(), "x");
    }
    fs::create_directory(plate / "folder.csv");
    write_file(dir.file("loose.txt"), "x");

    const std::vector<SampleInput> samples =
        collect_samples({plate.string(), dir.file("loose.txt")});
    EXPECT_EQ(names_of(samples),
              (std::vector<std::string>{"A1", "B10", "B2", "a", "b", "x.y", "loose"}));
    EXPECT_EQ(samples.front().path, (plate / "A1.FCS").string());
    EXPECT_EQ(samples.back().path, dir.file("loose.txt"));
}

TEST(SampleInputsTest, InputsThatGiveNoSampleAreRefused) {
    TempDir dir;
    fs::create_directory(dir.path / "empty");
    write_file((dir.path / "empty" / "readme.txt").string(), "x");
    EXPECT_EQ(failure_of([&] { collect_samples({dir.file("missing.csv")}); }),
              "no such sample file or folder: \"" + dir.file("missing.csv") + "\"");
    EXPECT_EQ(failure_of([&] { collect_samples({dir.file("empty")}); }),
              "the folder \"" + dir.file("empty") + "\" holds no .csv, .fcs or .lmd file");
}

TEST(SampleInputsTest, SamplesNamedAlikeAreRefusedNamingBoth) {
    struct Case {
        std::vector<SampleInput> samples;
        std::optional<std::string> report;
    };
    const std::vector<Case> cases = {
        {{{"A1", "p/A1.csv"}, {"A2", "p/A2.csv"}}, std::nullopt},
        {{{"A1", "p/A1.csv"}, {"A2", "p/A2.csv"}, {"A1", "q/A1.fcs"}},
         "two samples would both be named \"A1\": \"p/A1.csv\" and \"q/A1.fcs\""},
        {{{"well a1", "p/well a1.csv"}, {"WELL A1", "q/WELL A1.csv"}},
         "two samples would both be named \"WELL A1\": \"p/well a1.csv\" and \"q/WELL A1.csv\""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(failure_of([&] { check_batch_paths(c.samples, {}, dir.file("out"), true); }),
                  c.report);
    }
}

TEST(SampleInputsTest, ResultsMustNotReplaceInputs) {
    TempDir dir;
    const fs::path plate = dir.path / "plate";
    fs::create_directory(plate);
    write_file((plate / "A1.csv").string(), "x");
    fs::create_directory_symlink(plate, dir.path / "link");

    // The results folder is an input folder, under any of its spellings.
    for (const std::string& results :
         {plate.string(), (plate / ".").string(), dir.file("link"), plate.string() + "/"}) {
        SCOPED_TRACE(results);
        const std::vector<std::string> inputs = {plate.string()};
        EXPECT_EQ(
            failure_of([&] { check_batch_paths(collect_samples(inputs), inputs, results, true); }),
            "the results folder \"" + results + "\" is the input folder \"" + plate.string() +
                "\"");
    }

    // A sample file inside the results folder that a result file would replace.
    const fs::path out = dir.path / "out";
    fs::create_directory(out);
    write_file((out / "B.results.csv").string(), "x");
    write_file((out / "C.report.html").string(), "x");
    write_file(dir.file("B.csv"), "x");
    write_file(dir.file("C.csv"), "x");
    const std::vector<std::string> inputs = {dir.file("B.csv"), (out / "B.results.csv").string()};
    EXPECT_EQ(
        failure_of([&] { check_batch_paths(collect_samples(inputs), inputs, out.string(), true); }),
        "writing \"" + (out / "B.results.csv").string() + "\" would replace the sample file \"" +
            (out / "B.results.csv").string() + "\"");
    const std::vector<std::string> report_inputs = {dir.file("C.csv"),
                                                    (out / "C.report.html").string()};
    EXPECT_NE(failure_of([&] {
                  check_batch_paths(collect_samples(report_inputs), report_inputs, out.string(),
                                    true);
              }),
              std::nullopt);
    EXPECT_EQ(failure_of([&] {
                  check_batch_paths(collect_samples(report_inputs), report_inputs, out.string(),
                                    false);
              }),
              std::nullopt)
        << "without reports no page is written";

    // A results folder inside an input folder, or not yet there, is fine.
    const std::vector<std::string> plate_input = {plate.string()};
    EXPECT_EQ(failure_of([&] {
                  check_batch_paths(collect_samples(plate_input), plate_input,
                                    (plate / "results").string(), true);
              }),
              std::nullopt);
}

}  // namespace
