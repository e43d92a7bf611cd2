#include "data/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

// Sets the file's modification time `seconds` from the one it has, so that
// a change of time never depends on the clock's resolution.
void shift_modification_time(const std::string& path, long seconds) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
#if defined(__APPLE__)
    times[1] = st.st_mtimespec;
#else
    times[1] = st.st_mtim;
#endif
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(InputFileTest, ReportsEveryWayAFileChangesWhileItIsRead) {
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
        std::uint64_t bytes_read;
        bool at_end;
        std::string report;  // after "<path>: the input changed while it was read ("; "" for none
    };
    const std::vector<Case> cases = {
        {"unchanged", [](const std::string&) {}, 10, true, ""},
        {"unchanged, read stopped early", [](const std::string&) {}, 4, false, ""},
        {"appended", [](const std::string& p) { write_file(p, "0123456789ab"); }, 10, true,
         "its size went from 10 to 12 bytes)"},
        {"truncated", [](const std::string& p) { ::truncate(p.c_str(), 6); }, 6, true,
         "its size went from 10 to 6 bytes)"},
        {"ended early at the same size", [](const std::string&) {}, 7, true,
         "it ended after 7 of the 10 bytes it held when opened)"},
        {"held more at the same size", [](const std::string&) {}, 11, true,
         "it held more than the 10 bytes it had when opened)"},
        {"rewritten in place", [](const std::string& p) {
             write_file(p, "9876543210");
             shift_modification_time(p, -30);
         }, 10, true, "it was modified)"},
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
        const std::string report = input_change_report(file, c.bytes_read, c.at_end);
        if (c.report.empty()) {
            EXPECT_EQ(report, "") << c.name;
            EXPECT_NO_THROW(check_input_unchanged(file, c.bytes_read, c.at_end)) << c.name;
        } else {
            EXPECT_EQ(report, path + ": the input changed while it was read (" + c.report)
                << c.name;
            EXPECT_THROW(check_input_unchanged(file, c.bytes_read, c.at_end), RunFailure) << c.name;
        }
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
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string pieces[] = {"EventNumberDP,A\n1,", "2\n", "3,4\n"};
        for (const std::string& piece : pieces) {
            if (::write(fd, piece.data(), piece.size()) < 0) break;
        }
        ::close(fd);
    });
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
