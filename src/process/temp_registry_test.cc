#include "process/temp_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

TEST(TempRegistryTest, AFileIsRegisteredFromCreationUntilRenamedOrRemoved) {
    TempDir dir;
    const std::size_t before = registered_file_count();
    std::string kept = dir.file(".kept.XXXXXX");
    std::string dropped = dir.file(".dropped.XXXXXX");
    const int kept_fd = create_registered_file(kept);
    const int dropped_fd = create_registered_file(dropped);
    ASSERT_GE(kept_fd, 0);
    ASSERT_GE(dropped_fd, 0);
    EXPECT_EQ(kept.find("XXXXXX"), std::string::npos) << kept;
    EXPECT_NE(kept, dropped);
    EXPECT_EQ(registered_file_count(), before + 2);
    struct stat status;
    ASSERT_EQ(::fstat(kept_fd, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::write(kept_fd, "x\n", 2), 2);
    ::close(kept_fd);
    ::close(dropped_fd);

    EXPECT_EQ(rename_registered_file(kept, dir.file("kept.csv")), 0);
    remove_registered_file(dropped);
    EXPECT_EQ(registered_file_count(), before);
    EXPECT_EQ(read_file(dir.file("kept.csv")), "x\n");
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(dropped));
}

TEST(TempRegistryTest, AFailedRenameKeepsTheFileRegistered) {
    TempDir dir;
    const std::size_t before = registered_file_count();
    std::string path = dir.file(".t.XXXXXX");
    const int fd = create_registered_file(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(rename_registered_file(path, dir.file("missing/t.csv")), ENOENT);
    EXPECT_EQ(registered_file_count(), before + 1);
    EXPECT_FALSE(remove_unless_registered(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    remove_registered_file(path);
    EXPECT_EQ(registered_file_count(), before);
}

TEST(TempRegistryTest, AFailedCreationRegistersNothing) {
    TempDir dir;
    const std::size_t before = registered_file_count();
    std::string path = dir.file("missing/.t.XXXXXX");
    EXPECT_EQ(create_registered_file(path), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(registered_file_count(), before);
}

TEST(TempRegistryTest, UnregisteredFilesAreRemovedOnRequest) {
    TempDir dir;
    testing_support::write_file(dir.file("stray"), "x");
    EXPECT_TRUE(remove_unless_registered(dir.file("stray")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("stray")));
    EXPECT_FALSE(remove_unless_registered(dir.file("stray")));
}

// Many writers at once, each creating, writing and renaming its own files.
TEST(TempRegistryTest, ThreadsKeepTheirFilesApart) {
    TempDir dir;
    const std::size_t before = registered_file_count();
    constexpr int writers = 8, files_each = 50;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&dir, w] {
            for (int f = 0; f < files_each; ++f) {
                const std::string name = std::to_string(w) + "-" + std::to_string(f);
                std::string path = dir.file("." + name + ".XXXXXX");
                const int fd = create_registered_file(path);
                if (fd < 0) return;
                ::write(fd, name.data(), name.size());
                ::close(fd);
                if (f % 2 == 0) {
                    rename_registered_file(path, dir.file(name));
                } else {
                    remove_registered_file(path);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(registered_file_count(), before);
    const std::vector<std::string> names = testing_support::names_in(dir.path);
    for (const std::string& name : names) {
        EXPECT_NE(name[0], '.') << name;
        EXPECT_EQ(read_file(dir.file(name)), name);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(writers * files_each / 2));
}

}  // namespace
