// A batch cut short from outside: a signal while samples are being written
// leaves only complete files, and the leftover of a killed batch is removed by
// the next one. The run is stopped at a known point by its test-only hold.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

struct SmallPlate {
    TempDir dir;
    fs::path folder = dir.path / "plate";
    std::string out = dir.file("results");
    std::vector<std::string> names = {"A1", "A2", "A3", "A4"};

    SmallPlate() {
        fs::create_directory(folder);
        std::uint64_t seed = 3;
        for (const std::string& name : names) {
            SampleOptions options;
            options.events = 800;
            options.seed = seed++;
            std::ostringstream csv;
            write_sample(csv, options);
            write_file((folder / (name + ".csv")).string(), csv.str());
        }
    }
    std::vector<std::string> args(const std::string& results) const {
        return {"--selectedParams",
                "[DAPI-A, EdU-A, pH3-A]",
                "-r",
                "2",
                "-t",
                "2",
                "--no-reports",
                "-o",
                results,
                folder.string()};
    }
};

bool hidden(const std::string& name) { return name.starts_with('.'); }

TEST(BatchInterruptionTest, ASignalLeavesOnlyCompleteFiles) {
    SmallPlate plate;
    const std::string reference = plate.dir.file("reference");
    ASSERT_EQ(run_exe(CELLCYCLE_BATCH_EXE, plate.args(reference)).status, 0);

    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        fs::remove_all(plate.out);
        // The summaries of an earlier batch into the same folder.
        fs::create_directory(plate.out);
        write_file(plate.out + "/summary.tsv", "earlier\n");
        write_file(plate.out + "/summary.html", "earlier\n");
        StartOptions options;
        options.hold = true;
        BackgroundRun run(CELLCYCLE_BATCH_EXE, plate.args(plate.out), options);
        // Let a few files through, then stop the batch with one in flight.
        for (int k = 0; k < 3; ++k) {
            ASSERT_NE(run.wait_for_hold(), "");
            run.release_hold();
        }
        ASSERT_NE(run.wait_for_hold(), "");
        // One byte let one held file go on, whichever thread holds it; so one
        // more file is held than were let go, and it is in flight now.
        const std::vector<std::string> in_flight = names_in(plate.out);
        EXPECT_TRUE(std::any_of(in_flight.begin(), in_flight.end(), hidden));
        run.send_signal(sig);
        const ExeResult r = run.wait();
        EXPECT_EQ(r.status, 128 + sig);

        const std::vector<std::string> left = names_in(plate.out);
        EXPECT_FALSE(left.empty());
        for (const std::string& name : left) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(hidden(name));
            EXPECT_NE(name.rfind("summary", 0), 0u)
                << "no summary, neither of this batch nor of an earlier one";
            // Compared whole, reported by size: result files are too long to print.
            const std::string left_file = read_file(plate.out + "/" + name);
            const std::string reference_file = read_file(reference + "/" + name);
            EXPECT_TRUE(left_file == reference_file)
                << left_file.size() << " bytes against " << reference_file.size();
        }
    }
}

TEST(BatchInterruptionTest, TheLeftoverOfAKilledBatchIsRemovedByTheNext) {
    SmallPlate plate;
    StartOptions options;
    options.hold = true;
    BackgroundRun killed(CELLCYCLE_BATCH_EXE, plate.args(plate.out), options);
    const std::string leftover = killed.wait_for_hold();
    ASSERT_NE(leftover, "");
    killed.send_signal(SIGKILL);
    EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(leftover));

    const ExeResult r = run_exe(CELLCYCLE_BATCH_EXE, plate.args(plate.out));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& name : names_in(plate.out)) EXPECT_FALSE(hidden(name)) << name;
}

}  // namespace
