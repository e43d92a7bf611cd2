// Whole runs on an input that changes while it is read: an export still
// being written (a piece appended that ends mid-line) or a file cut short,
// a CSV export or an FCS file.
// The change is made at a known point of the read through the reader's hook,
// so the tests do not depend on timing. A FIFO has no size to check and is
// read to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "fcs_writer.h"
#include "fifo_writer.h"
#include "read_hook.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::FifoWriter;
using testing_support::lines_of;
using testing_support::pieces_of;
using testing_support::read_file;
using testing_support::ReadHook;
using testing_support::TempDir;
using testing_support::write_file;

struct RunResult {
    int status = 0;
    std::string out, err;
};

RunResult run_on(const std::string& in, const TempDir& dir, const std::string& threads) {
    std::ostringstream out, err;
    RunResult r;
    r.status =
        run_classifier({"-i", in, "-o", dir.file("out.csv"), "-p", dir.file("pop.txt"),
                        "--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "4", "-t", threads},
                       nullptr, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string sample_text(std::size_t events) {
    std::ostringstream csv;
    SampleOptions options;
    options.events = events;
    options.seed = 11;
    options.extra_columns = 17;
    write_sample(csv, options);
    return csv.str();
}

struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::string threads;
};

// Runs on `content` as the file `name`, changed by `c` at the read hook's
// call `at_call` (from 1): the run must end at reading with status 1 and one
// line that says that the input changed while it was read, and leave no
// result file.
void expect_change_to_end_the_run(const std::string& name, const std::string& content,
                                  std::size_t at_call, const ChangeCase& c) {
    TempDir dir;
    const std::string in = dir.file(name);
    write_file(in, content);
    std::size_t calls = 0;
    bool changed = false;
    ReadHook hook([&](const std::string& path, std::uint64_t) {
        if (path == in && ++calls == at_call) {
            c.change(path);
            changed = true;
        }
    });
    const RunResult r = run_on(in, dir, c.threads);
    EXPECT_TRUE(changed) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back(), "\tReading Data...") << c.name;
    EXPECT_EQ(r.err.rfind("Error: " + in + ": the input changed while it was read (", 0), 0u)
        << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv"))) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pop.txt"))) << c.name;
}

void cut_short(const std::string& path) { ::truncate(path.c_str(), 1 << 21); }

TEST(ChangingInputTest, FileChangedWhileReadEndsTheRunAtReading) {
    // Large enough to be read in windows of chunks side by side on all
    // cores, and in more than one window on one thread (1 MiB), so that the
    // change lands between two windows.
    const std::string content = sample_text(40000);
    ASSERT_GT(content.size(), std::size_t{8} << 20);
    const auto append_part_of_a_line = [](const std::string& p) {
        std::ofstream(p, std::ios::app) << "3083140,507";
    };
    const std::vector<ChangeCase> cases = {
        {"a piece appended that ends mid-line", append_part_of_a_line, "1"},
        {"a piece appended, all cores", append_part_of_a_line, "16"},
        {"cut short", cut_short, "1"},
        {"cut short, all cores", cut_short, "16"},
    };
    // After the first block read.
    for (const ChangeCase& c : cases) expect_change_to_end_the_run("events.csv", content, 1, c);
}

TEST(ChangingInputTest, FcsFileChangedWhileReadEndsTheRunAtReading) {
    // DATA of 3.6 MB: read in more than one round of 1 MiB chunks on one
    // thread, so that the change lands between two rounds; in one round on
    // all cores, and then found by the check at the end.
    std::vector<std::vector<double>> events(300'000);
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i] = {double(40000 + i % 977), double(i % 5003), double(i % 89)};
    }
    std::vector<testing_support::FcsChannel> channels(3);
    channels[0].name = "DAPI-A";
    channels[1].name = "EdU-A";
    channels[2].name = "pH3-A";
    const std::string content =
        testing_support::fcs_bytes({testing_support::fcs_list_mode('F', false, channels, events)});
    const auto append_part_of_an_event = [](const std::string& p) {
        std::ofstream(p, std::ios::binary | std::ios::app) << "\x12\x34\x56";
    };
    const std::vector<ChangeCase> cases = {
        {"part of an event appended", append_part_of_an_event, "1"},
        {"part of an event appended, all cores", append_part_of_an_event, "16"},
        {"cut short", cut_short, "1"},
        {"cut short, all cores", cut_short, "16"},
    };
    // After the HEADER, the TEXT and the first round of DATA.
    for (const ChangeCase& c : cases) expect_change_to_end_the_run("events.fcs", content, 3, c);
}

TEST(ChangingInputTest, FifoInputIsReadToItsEndLikeTheFile) {
    const std::string content = sample_text(3000);
    TempDir dir;
    const std::string file = dir.file("events.csv");
    write_file(file, content);
    const RunResult expected = run_on(file, dir, "3");
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::string expected_csv = read_file(dir.file("out.csv"));

    const std::string fifo = dir.file("events.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, pieces_of(content, 4096));
    const RunResult r = run_on(fifo, dir, "3");
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(read_file(dir.file("out.csv")), expected_csv);
}

}  // namespace
