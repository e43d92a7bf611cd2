// Malformed, extreme and awkward inputs run end to end through the built
// program: whatever comes in, the run either completes cleanly or ends with
// one report on standard error, a non-zero status, the console stopped at the
// failing step, and no result file half written or changed before its time.
// Also replays the inputs that once made a fuzz target fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_entries.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ExeResult;
using testing_support::lines_of;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::TempDir;
using testing_support::write_file;

const std::string reading_cml = "\tReading CML...";
const std::string reading_data = "\tReading Data...";
const std::string preprocessing = "\tPreprocessing Data...";
const std::string clustering = "\tClustering...";
const std::string files_saved = "Files saved";
const std::string phase_count = "phase count";  // stands for the last line of the phase count

const std::string header = "EventNumberDP,A,B,C\n";

// Two well-separated groups of events, enough for two clusters.
std::string two_groups(int per_group = 20) {
    std::string s = header;
    for (int i = 0; i < 2 * per_group; ++i) {
        const bool high = i >= per_group;
        const int wiggle = i % 5;
        s += std::to_string(i + 1) + "," + std::to_string((high ? 200 : 100) + wiggle) + "," +
             std::to_string((high ? 900 : 30) + wiggle) + "," + std::to_string(7 + wiggle) + "\n";
    }
    return s;
}

// `n` ordinary events, the S value of each from `s_of`.
std::string events(int n, const std::function<std::string(int)>& s_of) {
    std::string s = header;
    for (int i = 0; i < n; ++i) {
        s += std::to_string(i + 1) + "," + std::to_string(10 + i % 7) + "," + s_of(i) + ",3\n";
    }
    return s;
}

struct Paths {
    std::string in, out, pop;
};

struct HostileCase {
    const char* what;
    // Prepares the folder; may change the paths the run is given.
    std::function<void(const TempDir&, Paths&)> setup;
    std::string selection = "[A, B, C]";
    std::string last_line;    // the last console line expected
    std::string report;       // a part the failure report must hold; empty for a complete run
    bool output_csv = false;  // a failed run left the complete output CSV behind
};

std::function<void(const TempDir&, Paths&)> input(std::string content) {
    return [content](const TempDir&, Paths& p) { write_file(p.in, content); };
}

std::string last_line_of(const std::string& out) {
    std::vector<std::string> lines = lines_of(out);
    return lines.empty() ? std::string() : lines.back();
}

// The lines that begin the phase count follow "Complete".
bool ends_in_phase_count(const std::string& out) {
    std::vector<std::string> lines = lines_of(out);
    auto complete = std::find(lines.begin(), lines.end(), "Complete");
    return complete != lines.end() && complete + 1 != lines.end() &&
           lines.back().find('\t') != std::string::npos && lines.back()[0] != '\t';
}

void check_run(const HostileCase& c, const ExeResult& r, const Paths& p) {
    if (c.report.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(last_line_of(r.out), files_saved);
        EXPECT_TRUE(fs::is_regular_file(p.out));
        EXPECT_TRUE(fs::is_regular_file(p.pop));
        return;
    }
    EXPECT_NE(r.status, 0);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "the report is not one line: " << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(files_saved), std::string::npos);
    if (c.last_line == phase_count) {
        EXPECT_TRUE(ends_in_phase_count(r.out)) << r.out;
    } else {
        EXPECT_EQ(last_line_of(r.out), c.last_line);
    }
}

// Everything in the folder besides what the case put there: no hidden
// temporary file may be left behind by a failed write.
std::vector<std::string> stray_files(const TempDir& dir, const std::vector<std::string>& known) {
    std::vector<std::string> stray;
    for (const std::string& name : testing_support::names_in(dir.path)) {
        if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
    }
    return stray;
}

TEST(HostileInputTest, EveryRunCompletesOrFailsCleanly) {
    const std::vector<HostileCase> cases = {
        // The form of the file.
        {"truncated quote at the end", input(header + "1,2,3,4\n2,3,\"4"), "[A, B, C]",
         reading_data, "line 3, field 3"},
        {"quote inside an unquoted field", input(header + "1,2,3,4\n2,3x\"y,4,5\n"), "[A, B, C]",
         reading_data, "line 3, field 2"},
        {"NUL byte in a selected cell", input(header + std::string("1,2,3,4\n2,3\0,4,5\n", 17)),
         "[A, B, C]", preprocessing, "\"3\\0\""},
        {"NUL byte in an unused column",
         input("EventNumberDP,A,B,Note\n" + std::string("1,2,3,a\0b\n2,3,4,c\n3,4,5,d\n", 25)),
         "[A, B]", files_saved, ""},
        {"overlong UTF-8", input(header + "1,2,3,4\n2,\xc0\xaf,4,5\n"), "[A, B, C]", reading_data,
         "line 3, field 2: invalid UTF-8"},
        {"UTF-16 surrogate in UTF-8", input(header + "1,2,3,4\n2,3,\xed\xa0\x80,5\n"), "[A, B, C]",
         reading_data, "line 3, field 3: invalid UTF-8"},
        {"a quoted line break in a text cell", input(header + "1,2,3,4\n2,\"x\ny\",4,5\n3,4,5,6\n"),
         "[A, B, C]", preprocessing, "\"x\\ny\""},
        {"header of only commas", input(",,,,\n1,2,3,4,5\n"), "[A, B]", reading_data,
         "EventNumberDP"},
        {"more fields than the header", input(header + "1,2,3,4\n2,3,4,5,6\n"), "[A, B]",
         reading_data, "line 3"},
        {"duplicate and empty column names",
         input("EventNumberDP,A,A,,B,\n1,2,3,4,5,6\n2,3,4,5,6,7\n3,4,5,6,7,8\n"), "[A, B]",
         files_saved, ""},
        {"pattern for the empty name", input("EventNumberDP,,B\n1,2,3\n2,3,4\n3,4,5\n"), "[^$, B]",
         files_saved, ""},
        {"10 000 columns",
         [](const TempDir&, Paths& p) {
             std::string head = "EventNumberDP", row1 = "1", row2 = "2", row3 = "3";
             for (int j = 0; j < 10000; ++j) {
                 head.append(",C").append(std::to_string(j));
                 row1.append(",").append(std::to_string(j % 9 + 1));
                 row2.append(",").append(std::to_string(j % 7 + 2));
                 row3.append(",").append(std::to_string(j % 5 + 3));
             }
             write_file(p.in, head + "\n" + row1 + "\n" + row2 + "\n" + row3 + "\n");
         },
         "[^C9999$, C17, C5000]", files_saved, ""},
        {"a 100 MB line in an unused column",
         [](const TempDir&, Paths& p) {
             std::ofstream f(p.in, std::ios::binary);
             f << "EventNumberDP,A,B,Note\n1,2,3,";
             const std::string block(1 << 20, 'x');
             for (int i = 0; i < 100; ++i) f << block;
             f << "\n2,3,4,y\n3,4,5,z\n";
         },
         "[A, B]", files_saved, ""},
        // What a crashed copy or a preallocated file leaves: the events, then
        // zeros to the end. No event number of megabytes is made of them.
        {"a run of NUL bytes after the events",
         input(events(1000, [](int i) { return std::to_string(5 + i % 11); }) +
               std::string(std::size_t{8} << 20, '\0')),
         "[A, B]", reading_data,
         "line 1002, field 1: the field is longer than any event number or value (more than 1024 bytes)"},
        {"a quoted value of a million line breaks",
         input(events(100, [](int i) { return std::to_string(5 + i % 11); }) + "101,\"" +
               std::string(std::size_t{1} << 20, '\n') + "\",7,3\n"),
         "[A, B]", reading_data, "line 102, field 2: the field is longer"},
        // A million empty column names (each costs the reader some 64 bytes).
        {"a header of a million commas",
         input("EventNumberDP," + std::string(1 << 20, ',') + "\n1,2,3\n"), "[A, B]", reading_data,
         "pattern 'A'"},
        // Files that are not there or cannot be read.
        {"the input is a directory", [](const TempDir& d, Paths& p) { p.in = d.path.string(); },
         "[A, B]", reading_data, "is a directory"},
        {"the input does not exist", [](const TempDir&, Paths&) {}, "[A, B]", reading_data,
         "in.csv"},
        {"an empty input", input(""), "[A, B]", reading_data, "no header"},
        // Event counts at the edges of the minimum cluster size.
        {"one event", input(header + "1,2,3,4\n"), "[A, B]", clustering, "minimum cluster size"},
        {"two events", input(header + "1,2,3,4\n2,5,6,7\n"), "[A, B]", files_saved, ""},
        {"three events", input(header + "1,2,3,4\n2,5,6,7\n3,1,9,2\n"), "[A, B]", files_saved, ""},
        // 100 events and 2 parameters give m = 14; 86 with a negative S value leave 14.
        {"exactly m clusterable events",
         input(events(100, [](int i) { return std::to_string(i < 14 ? 5 + i : -1); })), "[A, B]",
         files_saved, ""},
        {"one fewer than m clusterable events",
         input(events(100, [](int i) { return std::to_string(i < 13 ? 5 + i : -1); })), "[A, B]",
         clustering, "minimum cluster size 14"},
        // Values.
        {"all values identical", input(events(50, [](int) { return std::string("8"); })),
         "[A, B, C]", files_saved, ""},
        {"every S value negative", input(events(30, [](int i) { return std::to_string(-1 - i); })),
         "[A, B]", clustering, "0 events"},
        {"huge and tiny magnitudes",
         input(header + "1,1e300,1e-300,1e300\n2,-1e300,1e300,1e-300\n3,1,1,1\n"
                        "4,1.7e308,2e-308,-1.7e308\n5,3,7,9\n"),
         "[A, B, C]", files_saved, ""},
        {"a huge constant with rounding noise",
         input(events(40, [](int i) { return i % 2 ? "1e300" : "1.0000000000000002e300"; })),
         "[B, A]", files_saved, ""},
        {"integers at the 64-bit limits",
         input(header + "9223372036854775807,9223372036854775807,9223372036854775807,1\n"
                        "-9223372036854775808,-9223372036854775808,2,2\n"
                        "3,9223372036854775808,-9223372036854775809,3\n4,1,5,4\n"),
         "[A, B, C]", files_saved, ""},
        {"infinite DNA value", input(header + "1,inf,3,4\n2,5,6,7\n3,1,9,2\n"), "[A, B]",
         preprocessing, "infinity"},
        {"a number too large for a double", input(header + "1,1e999,3,4\n2,5,6,7\n3,1,9,2\n"),
         "[A, B]", preprocessing, "\"A\""},
        {"text in a selected column", input(header + "1,2,3,4\n2,abc,6,7\n"), "[A, B]",
         preprocessing, "\"abc\""},
        // Result paths.
        {"output folder missing",
         [](const TempDir& d, Paths& p) {
             write_file(p.in, two_groups());
             p.out = d.file("missing/out.csv");
         },
         "[A, B, C]", phase_count, "missing/out.csv"},
        {"population folder missing",
         [](const TempDir& d, Paths& p) {
             write_file(p.in, two_groups());
             p.pop = d.file("missing/pop.txt");
         },
         "[A, B, C]", phase_count, "missing/pop.txt", true},
        {"output path is a directory",
         [](const TempDir& d, Paths& p) {
             write_file(p.in, two_groups());
             fs::create_directory(d.file("outdir"));
             p.out = d.file("outdir");
         },
         "[A, B, C]", phase_count, "outdir"},
    };

    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Paths p{dir.file("in.csv"), dir.file("out.csv"), dir.file("pop.txt")};
        c.setup(dir, p);
        ExeResult r = run_classifier_exe(
            {"-i", p.in, "-o", p.out, "-p", p.pop, "--selectedParams", c.selection, "-r", "3"});
        check_run(c, r, p);
        if (!c.report.empty()) {
            EXPECT_EQ(fs::is_regular_file(p.out), c.output_csv);
            EXPECT_FALSE(fs::exists(p.pop) && fs::is_regular_file(p.pop));
        }
        EXPECT_EQ(stray_files(dir, {"in.csv", "out.csv", "pop.txt", "outdir", "missing"}),
                  std::vector<std::string>{});
    }
}

TEST(HostileInputTest, ValuesAtTheLimitsTravelUnchanged) {
    TempDir dir;
    write_file(dir.file("in.csv"),
               header + "9223372036854775807,1,2,3\n-9223372036854775808,4,5,6\n7,8,9,1\n");
    ExeResult r =
        run_classifier_exe({"-i", dir.file("in.csv"), "-o", dir.file("out.csv"), "-p",
                            dir.file("pop.txt"), "--selectedParams", "[A, B]", "-r", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("out.csv")),
              "EventNumberDP,Vantile Population_3\n9223372036854775807,6000\n"
              "-9223372036854775808,6000\n7,6000\n");
}

struct ResultPathCase {
    const char* what;
    bool population_is_output;  // -p names the same file as -o
    bool output_is_input;       // -o names the input file
};

// Paths that coincide: the population list, written last, wins the shared
// path; an input named as a result path is refused before it is read, and
// stays as it was.
TEST(HostileInputTest, CoincidingPathsEndWithTheLastFileWritten) {
    const std::vector<ResultPathCase> cases = {
        {"both result paths the same", true, false},
        {"the input given as the output path", false, true},
        {"all three paths the same", true, true},
    };
    for (const ResultPathCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string in = dir.file("in.csv");
        write_file(in, two_groups());
        const std::string out = c.output_is_input ? in : dir.file("out.csv");
        const std::string pop = c.population_is_output ? out : dir.file("pop.txt");
        ExeResult r = run_classifier_exe(
            {"-i", in, "-o", out, "-p", pop, "--selectedParams", "[A, B, C]", "-r", "3"});
        if (c.output_is_input) {
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.err.find("is the input file (-i/--input)"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(in), two_groups());
            EXPECT_EQ(stray_files(dir, {"in.csv"}), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(last_line_of(r.out), files_saved);
        const std::string population = read_file(pop);
        EXPECT_EQ(population.find("EventNumberDP"), std::string::npos);
        EXPECT_NE(population.find("\n"), std::string::npos);
        if (pop != out) {
            EXPECT_EQ(read_file(out).rfind("EventNumberDP,Vantile Population_3\n", 0), 0u);
        }
        EXPECT_EQ(stray_files(dir, {"in.csv", "out.csv", "pop.txt"}), std::vector<std::string>{});
    }
}

// Earlier result files stay exactly as they were when the run fails before
// writing, and when the output CSV itself cannot be written.
TEST(HostileInputTest, EarlierResultFilesSurviveAFailedRun) {
    struct Case {
        const char* what;
        std::string content;
        std::string selection;
    };
    const std::vector<Case> cases = {
        {"no EventNumberDP column", "A,B\n1,2\n", "[A, B]"},
        {"clustering refuses one event", header + "1,2,3,4\n", "[A, B]"},
        {"no pattern matches", two_groups(), "[A, Nowhere]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.file("in.csv"), c.content);
        write_file(dir.file("out.csv"), "earlier output\n");
        write_file(dir.file("pop.txt"), "earlier population\n");
        ExeResult r =
            run_classifier_exe({"-i", dir.file("in.csv"), "-o", dir.file("out.csv"), "-p",
                                dir.file("pop.txt"), "--selectedParams", c.selection, "-r", "3"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err, "");
        EXPECT_EQ(read_file(dir.file("out.csv")), "earlier output\n");
        EXPECT_EQ(read_file(dir.file("pop.txt")), "earlier population\n");
        EXPECT_EQ(stray_files(dir, {"in.csv", "out.csv", "pop.txt"}), std::vector<std::string>{});
    }
}

TEST(HostileInputTest, UnreadableInputFails) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    TempDir dir;
    write_file(dir.file("in.csv"), two_groups());
    ASSERT_EQ(::chmod(dir.file("in.csv").c_str(), 0), 0);
    ExeResult r =
        run_classifier_exe({"-i", dir.file("in.csv"), "-o", dir.file("out.csv"), "-p",
                            dir.file("pop.txt"), "--selectedParams", "[A, B]", "-r", "3"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("in.csv"), std::string::npos) << r.err;
    EXPECT_EQ(last_line_of(r.out), reading_data);
    EXPECT_FALSE(fs::exists(dir.file("out.csv")));
}

// A device that takes no data: the write fails, and the run must say so.
TEST(HostileInputTest, FullDeviceAsOutputFails) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    TempDir dir;
    write_file(dir.file("in.csv"), two_groups());
    ExeResult r =
        run_classifier_exe({"-i", dir.file("in.csv"), "-o", "/dev/full", "-p", dir.file("pop.txt"),
                            "--selectedParams", "[A, B, C]", "-r", "3"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(files_saved), std::string::npos);
    EXPECT_TRUE(ends_in_phase_count(r.out)) << r.out;
    EXPECT_FALSE(fs::exists(dir.file("pop.txt")));
}

// Every input kept in tests/fuzz-regressions/<target>/ goes through the same
// entry point as its fuzz target, which aborts on any broken promise.
TEST(HostileInputTest, FuzzRegressionsReplayCleanly) {
    const fs::path root = fs::path(CELLCYCLE_SOURCE_DIR) / "tests" / "fuzz-regressions";
    std::size_t replayed = 0;
    for (const char* target : {"csv_reader", "fcs_reader", "option_scan", "whole_run"}) {
        const fs::path folder = root / target;
        if (!fs::is_directory(folder)) continue;
        for (const std::string& file : testing_support::names_in(folder)) {
            SCOPED_TRACE((folder / file).string());
            const std::string bytes = read_file((folder / file).string());
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            TempDir scratch;
            const std::string name = target;
            if (name == "csv_reader") fuzz_entries::csv_reader(scratch.path, data, bytes.size());
            if (name == "fcs_reader") fuzz_entries::fcs_reader(scratch.path, data, bytes.size());
            if (name == "option_scan") fuzz_entries::option_scan(data, bytes.size());
            if (name == "whole_run") fuzz_entries::whole_run(scratch.path, data, bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
