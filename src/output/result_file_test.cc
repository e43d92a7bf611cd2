#include "output/result_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_failure.h"
#include "test_support.h"

namespace {

using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The failure report of writing `content` to `path`, or "" when it succeeded.
std::string failure_of(const std::string& path, const std::string& content) {
    try {
        write_result_file(path, content, "output CSV");
    } catch (const RunFailure& failure) {
        return failure.what();
    }
    return "";
}

TEST(ResultFileTest, WritesNewFileWithTheModeOfACreatedFile) {
    TempDir dir;
    mode_t old_mask = ::umask(027);
    write_result_file(dir.file("out.csv"), "a,b\n1,2\n", "output CSV");
    ::umask(old_mask);
    EXPECT_EQ(read_file(dir.file("out.csv")), "a,b\n1,2\n");
    struct stat status;
    ASSERT_EQ(::stat(dir.file("out.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.csv"});
}

// Samples of a batch write their files from several threads at once: each file
// still gets the mode of a created file, and the process keeps its umask.
TEST(ResultFileTest, FilesWrittenFromManyThreadsAtOnceKeepTheirMode) {
    TempDir dir;
    const mode_t old_mask = ::umask(022);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&dir, t] {
            for (int k = 0; k < 60; ++k) {
                write_result_file(dir.file(std::to_string(t) + "-" + std::to_string(k) + ".csv"),
                                  "a\n", "output CSV");
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    const mode_t mask_after = ::umask(old_mask);
    EXPECT_EQ(mask_after, 022);
    std::size_t wrong = 0;
    for (const std::string& name : names_in(dir.path)) {
        struct stat st;
        ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
        if ((st.st_mode & 0777) != 0644) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(names_in(dir.path).size(), 8u * 60u);
}

TEST(ResultFileTest, ReplacesAnExistingFileWhole) {
    TempDir dir;
    write_file(dir.file("out.csv"), std::string(10000, 'x'));
    write_result_file(dir.file("out.csv"), "short\n", "output CSV");
    EXPECT_EQ(read_file(dir.file("out.csv")), "short\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.csv"});
}

TEST(ResultFileTest, EmptyContentGivesEmptyFile) {
    TempDir dir;
    write_file(dir.file("pop.csv"), "old\n");
    write_result_file(dir.file("pop.csv"), "", "population list");
    EXPECT_EQ(read_file(dir.file("pop.csv")), "");
}

TEST(ResultFileTest, ThroughASymbolicLinkReplacesTheFileItPointsTo) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "real");
    write_file(dir.file("real/out.csv"), "old\n");
    std::filesystem::create_symlink(dir.path / "real/out.csv", dir.path / "link.csv");
    write_result_file(dir.file("link.csv"), "new\n", "output CSV");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.csv"));
    EXPECT_EQ(read_file(dir.file("real/out.csv")), "new\n");
    EXPECT_EQ(names_in(dir.path / "real"), std::vector<std::string>{"out.csv"});
}

TEST(ResultFileTest, APipeIsWrittenToDirectly) {
    TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    write_result_file(fifo, "through the pipe\n", "output CSV");
    reader.join();
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"fifo"});
}

TEST(ResultFileTest, FailuresNameThePathAndTheReason) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "folder");
    write_file(dir.file("plain"), "x");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("missing/out.csv"), "does not exist"},
        {dir.file("folder"), std::strerror(EISDIR)},
        {dir.file("plain/out.csv"), std::strerror(ENOTDIR)},
        {"", "empty"},
    };
    for (const Case& c : cases) {
        std::string report = failure_of(c.path, "data\n");
        EXPECT_NE(report.find("output CSV '" + c.path + "'"), std::string::npos) << report;
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "folder"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "folder"));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"folder", "plain"}));
}

TEST(ResultFileTest, FullDeviceFails) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    std::string report = failure_of("/dev/full", std::string(100000, 'x'));
    EXPECT_NE(report.find("'/dev/full'"), std::string::npos) << report;
    EXPECT_NE(report.find(std::strerror(ENOSPC)), std::string::npos) << report;
}

// A write that stops half-way (here at the file-size limit) leaves the earlier
// file exactly as it was and no temporary file in the folder.
TEST(ResultFileTest, FailedWriteLeavesEarlierFileIntact) {
    TempDir dir;
    std::string path = dir.file("out.csv");
    write_file(path, "earlier\n");

    struct rlimit old_limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct sigaction ignore = {}, old_action;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string report = failure_of(path, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &old_action, nullptr);

    EXPECT_NE(report.find(path), std::string::npos) << report;
    EXPECT_NE(report.find(std::strerror(EFBIG)), std::string::npos) << report;
    EXPECT_EQ(read_file(path), "earlier\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.csv"});
}

// Content made piece by piece is the pieces in order; a producer that stops
// with an error or throws leaves the earlier file as it was and nothing else.
TEST(ResultFileTest, PiecesAreWrittenInOrderAndAFailedProducerLeavesNothing) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    write_result_file(
        path,
        [](const ResultPieceSink& put) {
            for (int k = 0; k < 1000; ++k) {
                if (int error = put(std::to_string(k) + "\n")) return error;
            }
            return 0;
        },
        "output CSV");
    std::string expected;
    for (int k = 0; k < 1000; ++k) expected += std::to_string(k) + "\n";
    EXPECT_EQ(read_file(path), expected);

    write_file(path, "earlier\n");
    EXPECT_THROW(write_result_file(
                     path,
                     [](const ResultPieceSink& put) -> int {
                         put("half");
                         throw RunFailure("the producer failed");
                     },
                     "output CSV"),
                 RunFailure);
    std::string report;
    try {
        write_result_file(
            path,
            [](const ResultPieceSink& put) {
                put("half");
                return ENOSPC;
            },
            "output CSV");
    } catch (const RunFailure& failure) {
        report = failure.what();
    }
    EXPECT_NE(report.find(std::strerror(ENOSPC)), std::string::npos) << report;
    EXPECT_EQ(read_file(path), "earlier\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.csv"});
}

}  // namespace
