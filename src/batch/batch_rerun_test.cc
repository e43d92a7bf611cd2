// Batches run into a folder that another batch wrote or is writing: no file
// of an earlier batch stands beside this one's results, and two batches never
// write into one folder at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/results_lock.h"
#include "run_failure.h"
#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundRun;
using testing_support::ExeResult;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_exe;
using testing_support::StartOptions;
using testing_support::TempDir;
using testing_support::write_file;

struct Plate {
    TempDir dir;
    fs::path folder = dir.path / "plate";
    std::string out = dir.file("results");
    std::vector<std::string> names = {"A1", "A2", "A3"};

    Plate() {
        fs::create_directory(folder);
        std::uint64_t seed = 5;
        for (const std::string& name : names) {
            SampleOptions options;
            options.events = 800;
            options.seed = seed++;
            std::ostringstream csv;
            write_sample(csv, options);
            write_file(sample(name), csv.str());
        }
    }
    std::string sample(const std::string& name) const {
        return (folder / (name + ".csv")).string();
    }
    std::vector<std::string> args(const std::string& run_id, const std::string& results,
                                  std::vector<std::string> more = {}) const {
        std::vector<std::string> all = {
            "--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", run_id, "-t", "2", "-o", results};
        all.insert(all.end(), more.begin(), more.end());
        all.push_back(folder.string());
        return all;
    }
};

std::vector<std::string> files_of(const std::vector<std::string>& samples, bool reports) {
    std::vector<std::string> files = {"summary.html", "summary.tsv"};
    for (const std::string& name : samples) {
        files.push_back(name + ".populations.txt");
        files.push_back(name + ".results.csv");
        if (reports) files.push_back(name + ".report.html");
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A batch without reports into the folder of one with them leaves no page of
// the earlier run, and a sample that fails now keeps none of its old files.
TEST(BatchRerunTest, NoFileOfAnEarlierBatchStandsBesideThisOnes) {
    Plate plate;
    ASSERT_EQ(run_exe(CELLCYCLE_BATCH_EXE, plate.args("7", plate.out)).status, 0);
    ASSERT_EQ(names_in(plate.out), files_of(plate.names, true));

    write_file(plate.sample("A2"), "EventNumberDP,DAPI-A\n1,2\n");  // fails from now on
    const ExeResult r = run_exe(CELLCYCLE_BATCH_EXE, plate.args("8", plate.out, {"--no-reports"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(names_in(plate.out), files_of({"A1", "A3"}, false));
    EXPECT_EQ(
        read_file(plate.out + "/A1.results.csv").rfind("EventNumberDP,Vantile Population_8\n", 0),
        0u);

    // And the other way round: with reports again, every sample has its page.
    write_file(plate.sample("A3"), "EventNumberDP,DAPI-A\n1,2\n");
    EXPECT_EQ(run_exe(CELLCYCLE_BATCH_EXE, plate.args("9", plate.out)).status, 1);
    EXPECT_EQ(names_in(plate.out), files_of({"A1"}, true));
}

// While a batch writes into a folder, a second one into it is refused at
// once (status 2, naming the folder and the batch holding it) and touches
// nothing; the first then ends as if alone.
TEST(BatchRerunTest, ASecondBatchIntoAFolderInUseIsRefusedAtOnce) {
    Plate plate;
    const std::string reference = plate.dir.file("reference");
    ASSERT_EQ(run_exe(CELLCYCLE_BATCH_EXE, plate.args("7", reference)).status, 0);

    StartOptions options;
    options.hold = true;
    BackgroundRun first(CELLCYCLE_BATCH_EXE, plate.args("7", plate.out), options);
    ASSERT_NE(first.wait_for_hold(), "");
    // What is complete in the folder: nothing yet, while the first batch holds
    // at its first temporary file (its other thread, too, holds at its own).
    auto complete_files = [&] {
        std::vector<std::string> names = names_in(plate.out);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n.starts_with('.'); }),
                    names.end());
        return names;
    };
    const std::vector<std::string> before = complete_files();

    const ExeResult second = run_exe(CELLCYCLE_BATCH_EXE, plate.args("8", plate.out));
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(testing_support::lines_of(second.err).size(), 1u) << second.err;
    EXPECT_NE(second.err.find("in use by another batch"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(plate.out), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("process " + std::to_string(first.pid())), std::string::npos)
        << second.err;
    EXPECT_EQ(complete_files(), before);

    first.end_holds();
    EXPECT_EQ(first.wait().status, 0);
    ASSERT_EQ(names_in(plate.out), files_of(plate.names, true));
    for (const std::string& name : plate.names) {
        for (const std::string& file : {name + ".results.csv", name + ".populations.txt"}) {
            EXPECT_TRUE(read_file(plate.out + "/" + file) == read_file(reference + "/" + file))
                << file;
        }
    }
}

// A lock file that no living batch holds (its batch was killed) is taken
// over, and removed at the end like the batch's own.
TEST(BatchRerunTest, ALockLeftByADeadBatchDoesNotBlock) {
    Plate plate;
    fs::create_directory(plate.out);
    write_file(plate.out + "/" + results_lock_file,
               std::to_string(testing_support::ended_process_id()) + "\n");
    const ExeResult r = run_exe(CELLCYCLE_BATCH_EXE, plate.args("7", plate.out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(plate.out), files_of(plate.names, true));

    // Killed while it holds the folder: the next batch runs all the same.
    StartOptions options;
    options.hold = true;
    BackgroundRun killed(CELLCYCLE_BATCH_EXE, plate.args("8", plate.out), options);
    ASSERT_NE(killed.wait_for_hold(), "");
    killed.send_signal(SIGKILL);
    EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(plate.out + "/" + results_lock_file));
    const ExeResult next = run_exe(CELLCYCLE_BATCH_EXE, plate.args("9", plate.out));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(names_in(plate.out), files_of(plate.names, true));
}

// Within one process too: the lock is the open file's, not the process's.
TEST(BatchRerunTest, TheLockIsHeldUntilItsOwnerLetsGo) {
    TempDir dir;
    const std::string lock_file = dir.file(results_lock_file);
    {
        const ResultsLock held(dir.path.string());
        EXPECT_TRUE(fs::exists(lock_file));
        EXPECT_THROW(ResultsLock again(dir.path.string()), RunFailure);
    }
    EXPECT_FALSE(fs::exists(lock_file));
    { const ResultsLock after(dir.path.string()); }
    EXPECT_TRUE(names_in(dir.path).empty());
}

}  // namespace
