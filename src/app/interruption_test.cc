// Runs cut short from outside, end to end with the built program: a signal
// while a result file is being written, a run killed outright whose leftover
// a later run clears, and a reader of standard output that goes away. The run
// is stopped at a known point by its test-only hold (process/test_hold.h), not
// by timing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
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
    std::vector<std::string> names() const { return testing_support::names_in(dir.path); }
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

TEST(InterruptionTest, ASignalWhileWritingRemovesTheTemporaryFile) {
    struct Case {
        int sig;
        bool at_population_list;  // held at the second file instead of the first
    };
    const Case cases[] = {
        {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
        {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) +
                     (c.at_population_list ? " at the population list" : " at the output CSV"));
        Sample s;
        StartOptions options;
        options.hold = true;
        std::unique_ptr<BackgroundRun> run = start_classifier(s.args(), options);
        std::string temp = run->wait_for_hold();
        ASSERT_TRUE(is_temp_file_of(temp, s.out, run->pid())) << temp;
        if (c.at_population_list) {
            run->release_hold();
            temp = run->wait_for_hold();
            ASSERT_TRUE(is_temp_file_of(temp, s.pop, run->pid())) << temp;
        }
        EXPECT_TRUE(fs::exists(temp));
        run->send_signal(c.sig);
        ExeResult r = run->wait();

        EXPECT_EQ(r.status, 128 + c.sig);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(s.names(), sample_files);
        EXPECT_EQ(read_file(s.out), c.at_population_list ? reference().out : "earlier output\n");
        EXPECT_EQ(read_file(s.pop), "earlier population\n");
    }
}

// A run started with SIGHUP ignored (as under nohup) keeps ignoring it.
TEST(InterruptionTest, AHangupIgnoredFromTheStartStaysIgnored) {
    Sample s;
    StartOptions options;
    options.hold = true;
    options.ignored_signals = {SIGHUP};
    std::unique_ptr<BackgroundRun> run = start_classifier(s.args(), options);
    ASSERT_NE(run->wait_for_hold(), "");
    run->send_signal(SIGHUP);
    run->end_holds();
    ExeResult r = run->wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.names(), sample_files);
    EXPECT_EQ(read_file(s.out), reference().out);
    EXPECT_EQ(read_file(s.pop), reference().pop);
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

// Standard output into a pipe whose reader goes away, as with `| head -1`: the
// run goes on, writes both result files, and reports the lost output.
TEST(InterruptionTest, AClosedStandardOutputIsReportedAfterTheResultFiles) {
    enum class Reader { closes_at_once, reads_one_line, reads_everything };
    struct Case {
        const char* what;
        Reader reader;
    };
    const Case cases[] = {
        {"the reader gone before the run starts", Reader::closes_at_once},
        {"the reader gone after the first line", Reader::reads_one_line},
        {"the reader reads to the end", Reader::reads_everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sample s;
        StartOptions options;
        options.stdout_pipe = true;
        options.stdout_reader_gone = c.reader == Reader::closes_at_once;
        options.hold = c.reader == Reader::reads_one_line;
        std::unique_ptr<BackgroundRun> run = start_classifier(s.args(), options);
        if (c.reader == Reader::reads_one_line) {
            // Held at the output CSV: every line up to the phase count is out.
            ASSERT_NE(run->wait_for_hold(), "");
            EXPECT_EQ(run->read_stdout_line(), "Running Python Script:");
            run->close_stdout();
            run->end_holds();
        }
        ExeResult r = run->wait();

        if (c.reader == Reader::reads_everything) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.substr(r.out.size() - 12), "Files saved\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "Error: standard output could not be written\n");
        }
        EXPECT_EQ(s.names(), sample_files);
        EXPECT_EQ(read_file(s.out), reference().out);
        EXPECT_EQ(read_file(s.pop), reference().pop);
    }
}

}  // namespace
