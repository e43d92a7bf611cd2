#include "data/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fifo_writer.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::rewrite_in_place;
using testing_support::shift_modification_time;
using testing_support::TempDir;
using testing_support::write_file;

TEST(InputFileTest, ReportsEveryWayAFileChangesWhileItIsRead) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
        std::uint64_t bytes_read;
        bool at_end;
        // After "<path>: the input changed while it was read ("; "" for none.
        std::string report;         // read from its start
        std::string ranges_report;  // read by byte ranges: only size and time count
    };
    const std::vector<Case> cases = {
        {"unchanged", [](const std::string&) {}, 10, true, "", ""},
        {"unchanged, read stopped early", [](const std::string&) {}, 4, false, "", ""},
        {"appended", [](const std::string& p) { write_file(p, "0123456789ab"); }, 10, true,
         "its size went from 10 to 12 bytes)", "its size went from 10 to 12 bytes)"},
        {"truncated", [](const std::string& p) { ::truncate(p.c_str(), 6); }, 6, true,
         "its size went from 10 to 6 bytes)", "its size went from 10 to 6 bytes)"},
        {"ended early at the same size", [](const std::string&) {}, 7, true,
         "it ended after 7 of the 10 bytes it held when opened)", ""},
        {"held more at the same size", [](const std::string&) {}, 11, true,
         "it held more than the 10 bytes it had when opened)", ""},
        {"rewritten in place",
         [](const std::string& p) {
             write_file(p, "9876543210");
             shift_modification_time(p, -30);
         },
         10, true, "it was modified)", "it was modified)"},
        {"one byte rewritten", [](const std::string& p) { rewrite_in_place(p, 0, "x"); }, 10, true,
         "it was modified)", "it was modified)"},
        {"time set forward", [](const std::string& p) { shift_modification_time(p, 1000); }, 10,
         true, "it was modified)", "it was modified)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("in.csv");
        write_file(path, "0123456789");
        InputFile file;
        open_input(file, path);
        EXPECT_TRUE(file.regular);
        EXPECT_EQ(file.size_at_open, 10u);
        c.change(path);
        const std::string changed = path + ": the input changed while it was read (";
        const std::string report = input_change_report(file, c.bytes_read, c.at_end);
        if (c.report.empty()) {
            EXPECT_EQ(report, "") << c.name;
            EXPECT_NO_THROW(check_input_unchanged(file, c.bytes_read, c.at_end)) << c.name;
        } else {
            EXPECT_EQ(report, changed + c.report) << c.name;
            EXPECT_THROW(check_input_unchanged(file, c.bytes_read, c.at_end), RunFailure) << c.name;
        }
        if (c.ranges_report.empty()) {
            EXPECT_EQ(input_change_report(file), "") << c.name;
            EXPECT_NO_THROW(check_input_unchanged(file)) << c.name;
        } else {
            EXPECT_EQ(input_change_report(file), changed + c.ranges_report) << c.name;
            EXPECT_THROW(check_input_unchanged(file), RunFailure) << c.name;
        }
    }
}

// The report a step throws, or "" when it throws none.
std::string failure_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const RunFailure& failure) {
        return failure.what();
    }
    return "";
}

TEST(InputFileTest, ReadsByteRangesOfTheFileAsOpened) {
    TempDir dir;
    const std::string path = dir.file("f.fcs");
    write_file(path, "0123456789");
    InputFile file;
    open_input(file, path);
    char part[4];
    read_input_range(file, 3, part, 4);
    EXPECT_EQ(std::string(part, 4), "3456");
    read_input_range(file, 9, part, 1);
    EXPECT_EQ(part[0], '9');
    EXPECT_EQ(failure_of([&] { check_input_unchanged(file); }), "");

    // A range past the size at opening is not a change of the file.
    EXPECT_EQ(failure_of([&] { read_input_range(file, 8, part, 4); }),
              path + ": bytes 8 to 11 lie past its end at byte 10");

    // Cut short by another program: a range that the file held when opened
    // ends early, and the report says how it changed.
    write_file(path, "01234");
    std::string all(10, '\0');
    EXPECT_EQ(failure_of([&] { read_input_range(file, 0, all.data(), all.size()); }),
              path + ": the input changed while it was read (its size went from 10 to 5 bytes)");
    EXPECT_EQ(failure_of([&] { check_input_unchanged(file); }),
              path + ": the input changed while it was read (its size went from 10 to 5 bytes)");
}

TEST(InputFileTest, ReportsWhatCannotBeOpened) {
    TempDir dir;
    struct Case {
        std::string path;
        std::string report_start;
    };
    const std::vector<Case> cases = {
        {dir.file("none.fcs"), dir.file("none.fcs") + ": cannot open: "},
        {dir.path.string(), dir.path.string() + ": is a directory"},
    };
    for (const Case& c : cases) {
        InputFile file;
        const std::string report = failure_of([&] { open_input(file, c.path); });
        EXPECT_EQ(report.rfind(c.report_start, 0), 0u) << report;
    }
}

TEST(InputFileTest, ReadsAtOffsetsToTheEnd) {
    TempDir dir;
    const std::string path = dir.file("in.csv");
    write_file(path, "0123456789");
    InputFile file;
    open_input(file, path);
    char buffer[16] = {};
    int error = 0;
    EXPECT_EQ(read_input_at(file, 3, buffer, 4, error), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(read_input_at(file, 8, buffer, 16, error), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(read_input_at(file, 10, buffer, 16, error), 0u);
    EXPECT_EQ(error, 0);
}

TEST(InputFileTest, FifoIsReadInOrderAndNeverChecked) {
    TempDir dir;
    const std::string path = dir.file("in.fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    testing_support::FifoWriter writer(path, {"EventNumberDP,A\n1,", "2\n", "3,4\n"});
    InputFile file;
    open_input(file, path);
    EXPECT_FALSE(file.regular);
    std::string content;
    char buffer[5];
    for (;;) {
        const std::size_t got = read_input_in_order(file, buffer, sizeof buffer);
        content.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    writer.join();
    EXPECT_EQ(content, "EventNumberDP,A\n1,2\n3,4\n");
    EXPECT_EQ(input_change_report(file, content.size(), true), "");
}

}  // namespace
