#include "process/stale_temp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process/temp_name.h"
#include "process/temp_registry.h"
#include "test_support.h"

namespace {

using testing_support::names_in;
using testing_support::TempDir;
using testing_support::write_file;

std::string leftover(const std::string& target, long pid) {
    std::string name = temp_file_template("", target, pid);
    name.replace(name.size() - 6, 6, "a1B2c3");
    return name;
}

TEST(StaleTempFilesTest, ProcessesThatEndedAreGoneAndLiveOnesExist) {
    EXPECT_TRUE(process_exists(::getpid()));
    EXPECT_TRUE(process_exists(1));  // another user's process, to most tests
    EXPECT_FALSE(process_exists(testing_support::ended_process_id()));
    EXPECT_FALSE(process_exists(0));
    EXPECT_FALSE(process_exists(-1));
}

TEST(StaleTempFilesTest, RemovesOnlyLeftoversOfEndedProcesses) {
    TempDir dir;
    const long ended = testing_support::ended_process_id();
    const long self = ::getpid();
    const std::string host = temp_file_host();
    const std::string program = temp_file_program();

    std::string own_in_flight = temp_file_template(dir.path.string() + "/", "out.csv", self);
    const int fd = create_registered_file(own_in_flight);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string own_name = std::filesystem::path(own_in_flight).filename().string();

    const std::vector<std::string> removed = {
        leftover("out.csv", ended),
        // This id, but not this process's file: an earlier process had the id.
        leftover("out.csv", self),
    };
    const std::vector<std::string> kept = {
        "out.csv",
        own_name,
        leftover("out.csv", ::getppid()),
        leftover("out.csv", 1),
        leftover("pop.txt", ended),
        ".out.csv." + program + "." + std::to_string(ended) + "@" + host + "-elsewhere.a1B2c3",
        ".out.csv.other-program." + std::to_string(ended) + "@" + host + ".a1B2c3",
        ".out.csv.a1B2c3",
    };
    for (const auto& name : removed) write_file(dir.file(name), "x");
    for (const auto& name : kept) {
        if (name != own_name) write_file(dir.file(name), "x");
    }

    remove_stale_temp_files(dir.path.string() + "/", "out.csv");
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path), expected);
    remove_registered_file(own_in_flight);
}

// A target named without a folder lies in the current folder.
TEST(StaleTempFilesTest, ATargetWithoutAFolderIsSweptInTheCurrentFolder) {
    TempDir dir;
    const std::string stale = leftover("out.csv", testing_support::ended_process_id());
    write_file(dir.file(stale), "x");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    remove_stale_temp_files("", "out.csv");
    std::filesystem::current_path(previous);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{});
}

}  // namespace
