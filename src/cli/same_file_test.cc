#include "cli/same_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::TempDir;

// Every spelling of one file is that file, however it is reached; another
// file, or another name not yet written, is not.
TEST(SameFileTest, OneFileBySpellingLinkOrInode) {
    TempDir dir;
    const std::string in = dir.file("in.csv");
    std::ofstream(in) << "EventNumberDP,A\n1,2\n";
    std::ofstream(dir.file("other.csv")) << "EventNumberDP,A\n1,2\n";
    std::filesystem::create_directory(dir.path / "sub");
    std::filesystem::create_symlink(in, dir.path / "link.csv");
    std::filesystem::create_hard_link(in, dir.path / "hard.csv");
    std::filesystem::create_symlink(dir.path / "sub", dir.path / "sublink");

    struct Case {
        const char* what;
        std::string path;
        bool same;
    };
    const std::vector<Case> cases = {
        {"the same text", in, true},
        {"through ./", (dir.path / "." / "in.csv").string(), true},
        {"through ..", (dir.path / "sub" / ".." / "in.csv").string(), true},
        {"through a folder link and ..", (dir.path / "sublink" / ".." / "in.csv").string(), true},
        {"a symbolic link", dir.file("link.csv"), true},
        {"a hard link", dir.file("hard.csv"), true},
        {"another file of the same content", dir.file("other.csv"), false},
        {"a name not written yet", dir.file("out.csv"), false},
        {"a folder", (dir.path / "sub").string(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_file(c.path, in), c.same) << c.what;
        EXPECT_EQ(same_file(in, c.path), c.same) << c.what;
    }
}

// Two names that do not exist yet are one file when they name one place.
TEST(SameFileTest, NamesNotWrittenYetCompareByPlace) {
    TempDir dir;
    const std::string out = dir.file("out.csv");
    EXPECT_TRUE(same_file(out, (dir.path / "x" / ".." / "out.csv").string()));
    EXPECT_FALSE(same_file(out, dir.file("pop.txt")));
    EXPECT_TRUE(same_file("relative.csv", "./relative.csv"));
}

// A device is no file that a result would replace: writing to it as input
// and output at once (a terminal) is allowed.
TEST(SameFileTest, DevicesAreNotFilesToReplace) {
    EXPECT_FALSE(same_file("/dev/null", "/dev/./null"));
    EXPECT_TRUE(same_file("/dev/null", "/dev/null"));  // the same text is always one name
}

}  // namespace
