#include "process/temp_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The template as mkstemp() would fill it.
std::string filled(std::string templ) {
    templ.replace(templ.size() - 6, 6, "a1B2c3");
    return templ;
}

// Restores the program name a test changed.
struct ProgramName {
    std::string saved = temp_file_program();
    ~ProgramName() { set_temp_file_program(saved); }
};

TEST(TempNameTest, NamesProgramProcessAndHost) {
    ProgramName restore;
    set_temp_file_program("cellcycle-classify");
    const std::string name = temp_file_template("", "out.csv", 12345);
    EXPECT_EQ(name, ".out.csv.cellcycle-classify.12345@" + temp_file_host() + ".XXXXXX");
    EXPECT_EQ(temp_file_template("results/", "out.csv", 7).rfind("results/.out.csv.", 0), 0u);
    EXPECT_EQ(temp_file_owner(filled(name), "out.csv"), std::optional<long>(12345));
}

TEST(TempNameTest, TagsKeepTheNameParseable) {
    ProgramName restore;
    set_temp_file_program("batch/run.v2@lab");
    EXPECT_EQ(temp_file_program(), "batch-run-v2-lab");
    set_temp_file_program("");
    EXPECT_EQ(temp_file_program(), "program");
    set_temp_file_program(std::string(100, 'p'));
    EXPECT_EQ(temp_file_program(), std::string(32, 'p'));
    const std::string& host = temp_file_host();
    EXPECT_FALSE(host.empty());
    EXPECT_LE(host.size(), 32u);
    EXPECT_EQ(host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789-_"),
              std::string::npos)
        << host;
}

// A long target name is cut, so that the name stays within a file name's
// limit, and the cut name is still recognised as the target's.
TEST(TempNameTest, LongTargetNamesAreCut) {
    const std::string target(200, 't');
    const std::string name = filled(temp_file_template("", target, 2147483647));
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.rfind("." + std::string(64, 't') + ".", 0), 0u);
    EXPECT_EQ(temp_file_owner(name, target), std::optional<long>(2147483647));
}

// The cut never splits a UTF-8 character (file systems that require UTF-8
// names refuse a lone part of one); bytes that are no UTF-8 are single
// characters as they stand.
TEST(TempNameTest, LongTargetNamesAreCutBetweenCharacters) {
    const std::string e_acute = "\xC3\xA9";
    const std::string euro = "\xE2\x82\xAC";
    const std::string smile = "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        std::string target;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"two-byte character over the limit", std::string(63, 'a') + e_acute, std::string(63, 'a')},
        {"two-byte character ending at the limit", std::string(62, 'a') + e_acute + "b",
         std::string(62, 'a') + e_acute},
        {"three-byte character across the limit", std::string(62, 'a') + euro + "b",
         std::string(62, 'a')},
        {"four-byte character across the limit", std::string(61, 'a') + smile + "b",
         std::string(61, 'a')},
        {"characters only",
         [&] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += euro;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 21; ++i) s += euro;
             return s;
         }()},
        {"invalid bytes count one each", std::string(63, 'a') + "\xFF\xFF",
         std::string(63, 'a') + "\xFF"},
        {"a lead byte without its continuation", std::string(63, 'a') + "\xC3" + "bc",
         std::string(63, 'a') + "\xC3"},
        {"exactly the limit", std::string(60, 'a') + smile, std::string(60, 'a') + smile},
    };
    for (const Case& c : cases) {
        const std::string name = filled(temp_file_template("", c.target, 42));
        EXPECT_EQ(name.rfind("." + c.kept + "." + temp_file_program() + ".", 0), 0u) << c.what;
        EXPECT_EQ(temp_file_owner(name, c.target), std::optional<long>(42)) << c.what;
    }
}

TEST(TempNameTest, OnlyThisProgramsFilesOfTheTargetOnThisHostAreRecognised) {
    ProgramName restore;
    set_temp_file_program("cellcycle-classify");
    const std::string host = temp_file_host();
    const std::string stem = ".out.csv.cellcycle-classify.";
    struct Case {
        const char* what;
        std::string name;
    };
    const std::vector<Case> strangers = {
        {"another target", ".pop.txt.cellcycle-classify.42@" + host + ".a1B2c3"},
        {"a target that only begins alike", ".out.csv2.cellcycle-classify.42@" + host + ".a1B2c3"},
        {"another program", ".out.csv.other-program.42@" + host + ".a1B2c3"},
        {"another host", stem + "42@" + host + "x.a1B2c3"},
        {"no process id", stem + "@" + host + ".a1B2c3"},
        {"a process id with a leading zero", stem + "042@" + host + ".a1B2c3"},
        {"process id zero", stem + "0@" + host + ".a1B2c3"},
        {"a process id beyond any", stem + "2147483648@" + host + ".a1B2c3"},
        {"a sign before the id", stem + "-42@" + host + ".a1B2c3"},
        {"a short unique part", stem + "42@" + host + ".a1B2c"},
        {"a long unique part", stem + "42@" + host + ".a1B2c3d"},
        {"the old unmarked form", ".out.csv.a1B2c3"},
        {"the target itself", "out.csv"},
    };
    for (const Case& c : strangers) {
        EXPECT_EQ(temp_file_owner(c.name, "out.csv"), std::nullopt) << c.what << ": " << c.name;
    }
}

}  // namespace
