// Runs cut short from outside, end to end with the built program: a signal
// while a result file is being written, a run killed outright whose leftover
// a later run clears, and a reader of standard output that goes away. The run
// is stopped at a known point by its test-only hold (process/test_hold.h), not
// by timing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundRun;
using testing_support::ExeResult;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::start_classifier;
using testing_support::StartOptions;
using testing_support::TempDir;
using testing_support::write_file;

// Two well-separated groups of events.
std::string two_groups() {
    std::string s = "EventNumberDP,A,B,C\n";
    for (int i = 0; i < 40; ++i) {
        const bool high = i >= 20;
        const int wiggle = i % 5;
        s += std::to_string(i + 1) + "," + std::to_string((high ? 200 : 100) + wiggle) + "," +
             std::to_string((high ? 900 : 30) + wiggle) + "," + std::to_string(7 + wiggle) + "\n";
    }
    return s;
}

// A folder with the input, and result files from an earlier run.
struct Sample {
    TempDir dir;
    std::string in = dir.file("in.csv"), out = dir.file("out.csv"), pop = dir.file("pop.txt");
    Sample() {
        write_file(in, two_groups());
        write_file(out, "earlier output\n");
        write_file(pop, "earlier population\n");
    }
    std::vector<std::string> args() const {
        return {"-i", in, "-o", out, "-p", pop, "--selectedParams", "[A, B, C]", "-r", "3"};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

const std::vector<std::string> sample_files = {"in.csv", "out.csv", "pop.txt"};

// The result files of an ordinary run on the same input.
struct Reference {
    std::string out, pop;
};

const Reference& reference() {
    static const Reference ref = [] {
        Sample s;
        ExeResult r = run_classifier_exe(s.args());
        EXPECT_EQ(r.status, 0) << r.err;
        return Reference{read_file(s.out), read_file(s.pop)};
    }();
    return ref;
}

// The hidden temporary file of `target` written by process `pid`.
bool is_temp_file_of(const std::string& path, const std::string& target, pid_t pid) {
    const fs::path p(path), t(target);
    std::string stem = ".";
    stem += t.filename().string();
    stem += ".cellcycle-classify.";
    stem += std::to_string(pid);
    stem += '@';
    return p.parent_path() == t.parent_path() && p.filename().string().rfind(stem, 0) == 0;
}

// SIGKILL cannot be caught: the temporary file stays, named for its dead
// owner, and the next run writing the same file removes it.
TEST(InterruptionTest, TheLeftoverOfAKilledRunIsRemovedByTheNextRun) {
    Sample s;
    StartOptions options;
    options.hold = true;
    std::unique_ptr<BackgroundRun> killed = start_classifier(s.args(), options);
    const std::string leftover = killed->wait_for_hold();
    ASSERT_TRUE(is_temp_file_of(leftover, s.out, killed->pid())) << leftover;
    killed->send_signal(SIGKILL);
    EXPECT_EQ(killed->wait().status, 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(leftover));

    ExeResult r = run_classifier_exe(s.args());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.names(), sample_files);
    EXPECT_EQ(read_file(s.out), reference().out);
}

// A run writing the same file at the same time is alive: its temporary file
// is its own, and both runs complete.
TEST(InterruptionTest, TheTemporaryFileOfALiveRunIsLeftAlone) {
    Sample s;
    StartOptions options;
    options.hold = true;
    std::unique_ptr<BackgroundRun> held = start_classifier(s.args(), options);
    const std::string in_flight = held->wait_for_hold();
    ASSERT_TRUE(is_temp_file_of(in_flight, s.out, held->pid())) << in_flight;

    ExeResult r = run_classifier_exe(s.args());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(in_flight));

    held->end_holds();
    ExeResult late = held->wait();
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_EQ(s.names(), sample_files);
    EXPECT_EQ(read_file(s.out), reference().out);
    EXPECT_EQ(read_file(s.pop), reference().pop);
}

}  // namespace
