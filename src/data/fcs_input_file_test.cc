// The FCS reader's input file: ranges read as they were at opening, and a
// file that another program changes meanwhile reported as such.
#include "data/fcs_input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

std::string failure_of(void (*step)(const FcsInputFile&), const FcsInputFile& file) {
    try {
        step(file);
    } catch (const RunFailure& failure) {
        return failure.what();
    }
    return "";
}

void check(const FcsInputFile& file) {
    check_input_unchanged(file);
}

void read_all(const FcsInputFile& file) {
    std::string bytes(file.size, '\0');
    read_input_range(file, 0, bytes.size(), bytes.data());
}

TEST(FcsInputFileTest, ReadsRangesOfTheFileAsOpened) {
    TempDir dir;
    const std::string path = dir.file("f.fcs");
    write_file(path, "0123456789");
    FcsInputFile file;
    open_input_file(file, path);
    EXPECT_EQ(file.size, 10u);
    char part[4];
    read_input_range(file, 3, 4, part);
    EXPECT_EQ(std::string(part, 4), "3456");
    EXPECT_EQ(failure_of(check, file), "");
}

TEST(FcsInputFileTest, ReportsAFileThatChangesWhileItIsRead) {
    TempDir dir;
    const std::string path = dir.file("f.fcs");
    {
        write_file(path, "0123456789");
        FcsInputFile file;
        open_input_file(file, path);
        write_file(path, "01234");  // cut short by another program
        EXPECT_EQ(failure_of(read_all, file),
                  path +
                      ": the input changed while it was read (it ends at byte 5, before the "
                      "10 bytes it had when it was opened)");
        EXPECT_EQ(failure_of(check, file),
                  path +
                      ": the input changed while it was read (it held 10 bytes when it was "
                      "opened and 5 at the end)");
    }
    {
        write_file(path, "0123456789");
        FcsInputFile file;
        open_input_file(file, path);
        // Rewritten to the same size: only the modification time tells.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        EXPECT_EQ(failure_of(check, file),
                  path + ": the input changed while it was read (its modification time changed)");
    }
}

TEST(FcsInputFileTest, ReportsWhatCannotBeOpened) {
    TempDir dir;
    FcsInputFile missing;
    try {
        open_input_file(missing, dir.file("none.fcs"));
        ADD_FAILURE() << "opened";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(
            std::string(failure.what()).rfind(dir.file("none.fcs") + ": cannot open the file: ", 0),
            0u)
            << failure.what();
    }
    FcsInputFile folder;
    EXPECT_THROW(open_input_file(folder, dir.path.string()), RunFailure);
}

}  // namespace
