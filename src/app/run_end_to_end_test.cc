// Whole runs of the built program as the host makes them: small event files built here
// whose answer is known from how they were placed, checked by the console line by line,
// standard error, the exit status and the exact bytes of both result files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::lines_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::TempDir;
using testing_support::write_file;

// Deterministic pseudo-random numbers (splitmix64): the same fixtures on every platform.
struct Rng {
    std::uint64_t state;
};

std::uint64_t next_bits(Rng& rng) {
    std::uint64_t z = (rng.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double uniform(Rng& rng) { return static_cast<double>(next_bits(rng) >> 11) * 0x1.0p-53; }

// A bell-shaped deviate bounded to [-1, 1] (the mean of three uniform ones), so that no
// event of a blob strays towards another blob.
double bell(Rng& rng) { return (uniform(rng) + uniform(rng) + uniform(rng)) * (2.0 / 3.0) - 1.0; }

std::string fixed(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", x);
    return buf;
}

// One event of a fixture: its cells after EventNumberDP, in file order, and the derived
// value that the run must give it.
struct Event {
    std::vector<std::string> cells;
    std::string derived;
};

// Parameter columns of a fixture with the events in file order.
struct Fixture {
    std::vector<std::string> names;
    std::vector<Event> events;
};

// Appends `count` events in a tight blob around `centre` (parameter roles in order: DNA,
// S marker, mitosis marker). The S marker varies by a relative amount, so that it stays
// tight after its logarithm is taken; the others by an absolute one.
void add_blob(std::vector<Event>& events, Rng& rng, std::size_t count,
              const std::vector<double>& centre, const std::string& derived) {
    for (std::size_t i = 0; i < count; ++i) {
        Event event;
        for (std::size_t j = 0; j < centre.size(); ++j) {
            double value =
                j == 1 ? centre[j] * (1.0 + 0.02 * bell(rng)) : centre[j] + 2.0 * bell(rng);
            event.cells.push_back(fixed(value));
        }
        event.derived = derived;
        events.push_back(event);
    }
}

// Mixes the blobs, so that pairing results with events by row is put to the test.
void shuffle(std::vector<Event>& events, Rng& rng) {
    for (std::size_t i = events.size(); i > 1; --i) {
        std::size_t j = static_cast<std::size_t>(next_bits(rng) % i);
        std::swap(events[i - 1], events[j]);
    }
}

// Four blobs around the overall means, one per phase of a three-parameter run, and five
// events whose S marker is negative (missing after its logarithm). Blob sizes differ so
// that the phase count has an order by count and one tie (G2 and S-late).
// File columns: pH3-A, Time, EdU-A, DNA-A, so the selection order, not the file order,
// gives the roles.
Fixture four_phase_fixture() {
    Rng rng{11};
    std::vector<Event> blobs;
    // DNA, S, mitosis. Overall DNA mean about 145, S about 475, mitosis about 107.
    add_blob(blobs, rng, 200, {100, 10, 50}, "1000");       // low S, low DNA: G1
    add_blob(blobs, rng, 150, {200, 10, 50}, "7000");       // low S, high DNA, low mitosis: G2
    add_blob(blobs, rng, 160, {100, 1000, 50}, "S-early");  // high S, low DNA
    add_blob(blobs, rng, 150, {200, 1000, 300}, "S-late");  // high S, high DNA
    for (int i = 0; i < 5; ++i) {
        blobs.push_back({{fixed(150 + i), fixed(-5 - i), fixed(80)}, "6000"});
    }
    shuffle(blobs, rng);
    Fixture fixture{{"pH3-A", "Time", "EdU-A", "DNA-A"}, {}};
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const std::vector<std::string>& v = blobs[i].cells;
        fixture.events.push_back(
            {{v[2], fixed(0.01 * static_cast<double>(i)), v[1], v[0]}, blobs[i].derived});
    }
    return fixture;
}

const std::string four_phase_selection = "[DNA, EdU, pH3]";

// Two blobs with two parameters: one below the overall S mean (G1/2), one above (S).
Fixture two_cluster_fixture() {
    Rng rng{5};
    Fixture fixture{{"DNA", "EdU"}, {}};
    add_blob(fixture.events, rng, 120, {100, 10}, "G1/2");
    add_blob(fixture.events, rng, 100, {180, 400}, "3000");
    shuffle(fixture.events, rng);
    return fixture;
}

const std::string two_selection = "[DNA, EdU]";

// Events along one line in the conditioned space, spaced ever wider away from the
// middle (positions +-i*i). Density falls off on both sides, so every split of the
// hierarchy takes events off the ends and the events never part into two groups of the
// minimum cluster size: no cluster, every event an outlier.
Fixture one_dense_group_fixture() {
    Fixture fixture{{"DNA", "EdU"}, {}};
    for (int i = -50; i <= 50; ++i) {
        double t = (i < 0 ? -1.0 : 1.0) * i * i;
        char s_cell[64];
        std::snprintf(s_cell, sizeof s_cell, "%.12g", 100.0 * std::exp(t / 2500.0));
        fixture.events.push_back({{fixed(5000 + t), s_cell}, "6000"});
    }
    return fixture;
}

// How an event number is written into the input and how it must come back.
struct EventNumbers {
    std::function<std::string(std::size_t)> in;
    std::function<std::string(std::size_t)> out;
};

const EventNumbers plain_numbers = {
    [](std::size_t i) { return std::to_string(i + 1); },
    [](std::size_t i) { return std::to_string(i + 1); },
};

std::string csv_text(const Fixture& fixture, const EventNumbers& numbers = plain_numbers) {
    std::string text = "EventNumberDP";
    for (const std::string& name : fixture.names) text += "," + name;
    text += "\n";
    for (std::size_t i = 0; i < fixture.events.size(); ++i) {
        text += numbers.in(i);
        for (const std::string& cell : fixture.events[i].cells) text += "," + cell;
        text += "\n";
    }
    return text;
}

std::string expected_output_csv(const Fixture& fixture, const std::string& header_field,
                                const EventNumbers& numbers = plain_numbers) {
    std::string text = "EventNumberDP," + header_field + "\n";
    for (std::size_t i = 0; i < fixture.events.size(); ++i) {
        text += numbers.out(i) + "," + fixture.events[i].derived + "\n";
    }
    return text;
}

const std::vector<std::string> progress = {
    "Running Python Script:",  "\tReading CML...", "\tReading Data...",
    "\tPreprocessing Data...", "\tClustering...",  "\tClassifying...",
};

// The console of a run that gets as far as the phase count: progress lines, "Complete"
// and the count lines; `saved` adds the closing line.
std::vector<std::string> console_through_count(const std::vector<std::string>& count_lines,
                                               bool saved) {
    std::vector<std::string> lines = progress;
    lines.push_back("Complete");
    lines.insert(lines.end(), count_lines.begin(), count_lines.end());
    if (saved) lines.push_back("Files saved");
    return lines;
}

// The console of a run that ends at a failure after the first `count` lines.
std::vector<std::string> console_until(std::size_t count) {
    return {progress.begin(), progress.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::string text_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct EndToEndTest : ::testing::Test {
    TempDir dir;
    std::string in = dir.file("events.csv");
    std::string out = dir.file("out.csv");
    std::string pop = dir.file("pop.txt");

    ExeResult run(const std::string& selection, const std::string& run_id = "7") {
        return run_classifier_exe(
            {"-i", in, "-o", out, "-p", pop, "--selectedParams", selection, "-r", run_id});
    }

    // A complete run: the whole console, nothing on standard error, status 0 and both
    // files byte for byte.
    void expect_complete(const ExeResult& r, const std::vector<std::string>& count_lines,
                         const std::string& output_csv, const std::string& population) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, text_of(console_through_count(count_lines, true)));
        EXPECT_EQ(read_file(out), output_csv);
        EXPECT_EQ(read_file(pop), population);
    }
};

TEST_F(EndToEndTest, ThreeParametersNameG1G2BothSPhasesAndOutliers) {
    Fixture fixture = four_phase_fixture();
    write_file(in, csv_text(fixture));
    ExeResult r = run(four_phase_selection);
    expect_complete(r, {"G1\t200", "S-early\t160", "G2\t150", "S-late\t150", "Outliers\t5"},
                    expected_output_csv(fixture, "Vantile Population_7"),
                    "G1\nG2\nOutliers\nS-early\nS-late\n");
}

TEST_F(EndToEndTest, TwoClustersGiveG12TextAndSGateSideBySide) {
    Fixture fixture = two_cluster_fixture();
    write_file(in, csv_text(fixture));
    ExeResult r = run(two_selection, "12");
    expect_complete(r, {"G1/2\t120", "S\t100"},
                    expected_output_csv(fixture, "Vantile Population_12"), "G1/2\nS\n");
}

TEST_F(EndToEndTest, OneDenseGroupMakesEveryEventAnOutlier) {
    Fixture fixture = one_dense_group_fixture();
    write_file(in, csv_text(fixture));
    ExeResult r = run(two_selection);
    expect_complete(r, {"Outliers\t101"}, expected_output_csv(fixture, "Vantile Population_7"),
                    "Outliers\n");
}

// Floating-point event numbers as written into the input and as they must come back.
const std::vector<std::pair<std::string, std::string>> float_numbers = {
    {"17", "17.0"},
    {"2.50", "2.5"},
    {"-3.25", "-3.25"},
    {"1e16", "1e+16"},
    {"0.00001", "1e-05"},
    {"0.0001", "0.0001"},
    {"9999999999999998", "9999999999999998.0"},
    {"0.1", "0.1"},
    {"inf", "inf"},
    {"-Infinity", "-inf"},
    {"NaN", ""},
};

// Run ids and event numbers travel to the output CSV as text; only quoting and the type
// that the event-number column was read with change how they are written.
struct WrittenBackCase {
    const char* what;
    std::string run_id;
    std::string header_field;
    EventNumbers numbers;
};

TEST_F(EndToEndTest, RunIdAndEventNumbersAreWrittenBackAsRead) {
    const std::size_t empty_row = 17;
    const std::vector<WrittenBackCase> cases = {
        {"run id with a comma and quotes", "a,\"b\"", "\"Vantile Population_a,\"\"b\"\"\"",
         plain_numbers},
        {"run id with spaces only is bare", "x y", "Vantile Population_x y", plain_numbers},
        {"integers lose a plus sign and leading zeros",
         "7",
         "Vantile Population_7",
         {[](std::size_t i) { return (i % 2 ? "+" : "00") + std::to_string(i + 1); },
          [](std::size_t i) { return std::to_string(i + 1); }}},
        {"one empty cell makes the column floating point",
         "7",
         "Vantile Population_7",
         {[&](std::size_t i) { return i == empty_row ? "" : std::to_string(i + 1); },
          [&](std::size_t i) {
              return i == empty_row ? std::string() : std::to_string(i + 1) + ".0";
          }}},
        {"floating point: shortest text, whole values with .0, exponent form far out",
         "7",
         "Vantile Population_7",
         {[](std::size_t i) { return float_numbers[i % float_numbers.size()].first; },
          [](std::size_t i) { return float_numbers[i % float_numbers.size()].second; }}},
        {"text event numbers as held, quoted where needed",
         "7",
         "Vantile Population_7",
         {[](std::size_t i) {
              return i == 3 ? "\"ev,3\"" : i == 4 ? "" : "ev-" + std::to_string(i);
          },
          [](std::size_t i) {
              return i == 3 ? "\"ev,3\"" : i == 4 ? "" : "ev-" + std::to_string(i);
          }}},
    };
    Fixture fixture = two_cluster_fixture();
    for (const WrittenBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(in, csv_text(fixture, c.numbers));
        ExeResult r = run(two_selection, c.run_id);
        expect_complete(r, {"G1/2\t120", "S\t100"},
                        expected_output_csv(fixture, c.header_field, c.numbers), "G1/2\nS\n");
    }
}

// A zero S-marker value has no logarithm: the event is an outlier exactly as if the cell
// were empty, and the rest of the sample is classified as without it.
TEST_F(EndToEndTest, ZeroSMarkerMakesOnlyThatEventAnOutlier) {
    Fixture fixture = four_phase_fixture();
    const std::size_t row = 42;
    ASSERT_NE(fixture.events[row].derived, "6000");
    fixture.events[row].derived = "6000";

    std::map<std::string, std::string> outputs, consoles;
    for (const std::string cell : {"", "0", "-0.0", "0.000", "-0"}) {
        SCOPED_TRACE("S cell \"" + cell + "\"");
        Fixture changed = fixture;
        changed.events[row].cells[2] = cell;  // EdU-A, the S marker
        write_file(in, csv_text(changed));
        ExeResult r = run(four_phase_selection);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        outputs[cell] = read_file(out);
        consoles[cell] = r.out;
        EXPECT_EQ(outputs[cell], outputs[""]);
        EXPECT_EQ(consoles[cell], consoles[""]);
        EXPECT_EQ(read_file(pop), "G1\nG2\nOutliers\nS-early\nS-late\n");
    }
    // The blob that lost the event is one smaller, and everything else is unchanged.
    EXPECT_EQ(outputs[""], expected_output_csv(fixture, "Vantile Population_7"));
}

// Failing runs: where the console stops, that the report names what failed, the status,
// and which files the run left behind.
struct FailureCase {
    const char* what;
    std::string csv;  // written to the input path unless empty
    std::string selection;
    std::vector<std::string> stdout_lines;
    std::string names;  // the report on standard error must contain this
};

TEST_F(EndToEndTest, FailuresBeforeTheResultsLeaveNoFiles) {
    Fixture two = two_cluster_fixture();
    std::string text_cell = csv_text(two);
    text_cell.replace(text_cell.find("\n1,") + 3, 0, "x");  // DNA cell of event 1: "x100..."
    std::string ninety_missing = "EventNumberDP,DNA,EdU\n";
    for (int i = 0; i < 100; ++i) {
        ninety_missing += std::to_string(i) + "," + std::to_string(100 + i % 7) + "," +
                          (i < 10 ? std::to_string(10 + i) : std::string()) + "\n";
    }
    const std::vector<FailureCase> cases = {
        {"input names no file", "", two_selection, console_until(3), in},
        {"pattern matches nothing", csv_text(two), "[DNA, Nope]", console_until(3), "Nope"},
        {"text in a selected column", text_cell, two_selection, console_until(4), "DNA"},
        {"a single event with two parameters", "EventNumberDP,DNA,EdU\n1,100,10\n", two_selection,
         console_until(5), ""},
        {"90 of 100 events missing", ninety_missing, two_selection, console_until(5), ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(in);
        if (!c.csv.empty()) write_file(in, c.csv);
        ExeResult r = run(c.selection);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, text_of(c.stdout_lines));
        EXPECT_NE(r.err, "");
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        std::vector<std::string> left =
            c.csv.empty() ? std::vector<std::string>{} : std::vector<std::string>{"events.csv"};
        EXPECT_EQ(names_in(dir.path), left);
    }
}

TEST_F(EndToEndTest, OutputPathInAMissingFolderEndsAfterThePhaseCount) {
    Fixture fixture = two_cluster_fixture();
    write_file(in, csv_text(fixture));
    out = dir.file("missing/out.csv");
    ExeResult r = run(two_selection);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, text_of(console_through_count({"G1/2\t120", "S\t100"}, false)));
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    // The population list is not attempted once the output CSV has failed.
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"events.csv"});
}

TEST_F(EndToEndTest, UnwritablePopulationPathLeavesTheCompleteOutputCsv) {
    Fixture fixture = two_cluster_fixture();
    write_file(in, csv_text(fixture));
    std::filesystem::create_directory(pop);
    ExeResult r = run(two_selection);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, text_of(console_through_count({"G1/2\t120", "S\t100"}, false)));
    EXPECT_NE(r.err.find(pop), std::string::npos) << r.err;
    EXPECT_EQ(read_file(out), expected_output_csv(fixture, "Vantile Population_7"));
    EXPECT_TRUE(std::filesystem::is_directory(pop));
    EXPECT_TRUE(std::filesystem::is_empty(pop));
}

TEST_F(EndToEndTest, SamePathForBothFilesEndsWithThePopulationList) {
    Fixture fixture = two_cluster_fixture();
    write_file(in, csv_text(fixture));
    pop = out;
    ExeResult r = run(two_selection);
    expect_complete(r, {"G1/2\t120", "S\t100"}, "G1/2\nS\n", "G1/2\nS\n");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"events.csv", "out.csv"}));
}

// The results would replace the sample: refused before it is read.
TEST_F(EndToEndTest, InputGivenAsOutputIsRefusedAndKept) {
    Fixture fixture = two_cluster_fixture();
    write_file(in, csv_text(fixture));
    out = in;
    ExeResult r = run(two_selection);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("Reading Data"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("option -o/--output"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(in), csv_text(fixture));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"events.csv"}));
}

TEST_F(EndToEndTest, BundledSampleMatchesItsTruthRoughly) {
    const std::string source = CELLCYCLE_SOURCE_DIR;
    in = source + "/examples/sample.csv";
    ExeResult r = run("[DAPI-A, EdU-A, pH3-A]");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> console = lines_of(r.out);
    ASSERT_GE(console.size(), progress.size() + 2);
    EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 6), progress);
    EXPECT_EQ(console[6], "Complete");
    EXPECT_EQ(console.back(), "Files saved");

    // Per event: the derived value back as a broad phase, against the recorded truth.
    const std::map<std::string, std::string> broad = {
        {"1000", "G1"}, {"3000", "S"}, {"S-early", "S"},    {"S-late", "S"},
        {"7000", "G2"}, {"8000", "M"}, {"6000", "Outliers"}};
    std::vector<std::string> rows = lines_of(read_file(out));
    std::vector<std::string> truth = lines_of(read_file(source + "/examples/sample-truth.txt"));
    ASSERT_EQ(rows.size(), truth.size() + 1);
    EXPECT_EQ(rows[0], "EventNumberDP,Vantile Population_7");
    std::map<std::string, double> share;
    std::size_t agree = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const std::string& row = rows[i + 1];
        std::size_t comma = row.find(',');
        ASSERT_NE(comma, std::string::npos) << row;
        EXPECT_EQ(row.substr(0, comma), std::to_string(i + 1));
        auto phase = broad.find(row.substr(comma + 1));
        std::string name = phase == broad.end() ? "unnamed" : phase->second;
        share[name] += 1.0 / static_cast<double>(truth.size());
        if (name == truth[i]) ++agree;
    }
    EXPECT_NEAR(share["G1"], 0.52, 0.08);
    EXPECT_NEAR(share["S"], 0.32, 0.08);
    EXPECT_NEAR(share["G2"], 0.13, 0.06);
    EXPECT_NEAR(share["M"], 0.03, 0.025);
    EXPECT_LT(share["Outliers"], 0.10);
    EXPECT_GT(static_cast<double>(agree) / static_cast<double>(truth.size()), 0.85);
}

}  // namespace
