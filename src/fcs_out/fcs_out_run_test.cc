// --fcs-out end to end with the built programs: the classifier's FCS file
// against its own result files, the batch's NAME.fcs against the
// classifier's, the command lines that are refused, and a run interrupted
// while the FCS file is being written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/fcs/fcs_reader.h"
#include "fcs_out/event_codes.h"
#include "fcs_read_helpers.h"
#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const std::string selection = "[DAPI-A, EdU-A, pH3-A]";

// The same count and seed must give the same text: the first test calls this twice and compares
// the two runs' results byte for byte.
std::string sample_csv(std::size_t events, std::uint64_t seed) {
    SampleOptions options;
    options.events = events;
    options.seed = seed;
    std::ostringstream csv;
    write_sample(csv, options);
    return csv.str();
}

// A folder of its own for one run, with the input already written; the other paths are only names
// until a program makes the files. `dir` has to stay the first member, because the paths after it
// are initialised from it.
struct Sample {
    TempDir dir;
    std::string in = dir.file("in.csv"), out = dir.file("out.csv"), pop = dir.file("pop.txt"),
                fcs = dir.file("out.fcs");
    explicit Sample(const std::string& csv) { write_file(in, csv); }
    // The input path has to stay second: the test of refused command lines replaces args[1].
    std::vector<std::string> args() const {
        return {"-i", in, "-o", out, "-p", pop, "--selectedParams", selection, "-r", "7"};
    }
    std::vector<std::string> with_fcs() const {
        std::vector<std::string> a = args();
        a.insert(a.end(), {"--fcs-out", fcs});
        return a;
    }
};

// The gate number that the output CSV's value stands for: its number, or 0
// for a phase name or no value.
int gate_in_csv(const std::string& field) {
    // Tested before std::stoi, which would throw on a phase name: "G1" gives 0, "12" gives 12.
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(field);
}

// Runs the same sample without and with the option, each in its own folder, then compares the FCS
// file with the output CSV event by event.
TEST(FcsOutRunTest, TheClassifiersFcsFileCarriesTheResultFilesGateNumbers) {
    Sample plain(sample_csv(3000, 5));
    const ExeResult without = run_classifier_exe(plain.args());
    ASSERT_EQ(without.status, 0) << without.err;
    Sample run(sample_csv(3000, 5));
    const ExeResult with = run_classifier_exe(run.with_fcs());
    ASSERT_EQ(with.status, 0) << with.err;
    // The console and the result files as without the option.
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, "");
    EXPECT_EQ(read_file(run.out), read_file(plain.out));
    EXPECT_EQ(read_file(run.pop), read_file(plain.pop));

    // The order of the patterns is the order of the columns below: params[0] is the gate number,
    // params[1] the phase index.
    const EventData fcs = read_fcs_file(
        run.fcs, {"^CellCycleGate$", "^CellCyclePhase$", "^DAPI-A$"}, Compensation::none);
    const std::vector<std::string> lines = lines_of(read_file(run.out));
    // The CSV has a header line, so event i stands in lines[i + 1].
    ASSERT_EQ(fcs.table.num_events + 1, lines.size());
    const std::vector<double> gates = values_of(fcs.table.params[0]);
    const std::vector<double> phases = values_of(fcs.table.params[1]);
    const std::vector<std::string> population = lines_of(read_file(run.pop));
    for (std::size_t i = 0; i < fcs.table.num_events; ++i) {
        // Takes everything after the first comma: "17,G1" gives "G1", for which the gate must be
        // 0.
        const std::string field = lines[i + 1].substr(lines[i + 1].find(',') + 1);
        ASSERT_EQ(gates[i], gate_in_csv(field)) << "event " << i + 1 << ": " << field;
        // The phase index names a phase of the population list.
        const int index = static_cast<int>(phases[i]);
        bool found = false;
        // More than one kind may share a phase index, so the search goes on until one of them is
        // found in the population list.
        for (std::size_t kind = 0; kind < label_kinds && !found; ++kind) {
            if (phase_index_of(kind) != index) continue;
            // The unnamed label is accepted without a look at the list; other kinds need a line
            // equal to their phase's name.
            found = kind == unnamed_label ||
                    std::find(population.begin(), population.end(),
                              std::string(phase_name(phase_at(kind)))) != population.end();
            // A kind that has a gate number must agree with the gate column as well, so the two
            // added parameters cannot contradict each other.
            if (kind != unnamed_label && gate_number_of(kind) != 0) {
                ASSERT_EQ(gates[i], gate_number_of(kind)) << "event " << i + 1;
            }
        }
        ASSERT_TRUE(found) << "event " << i + 1 << ": phase index " << index;
    }
}

// Every case must fail with status 1 and its own message, and leave neither an output CSV nor an
// FCS file. The cases share one folder, so a file made by one would show in those after it.
TEST(FcsOutRunTest, CommandLinesThatCannotGiveTheFileAreRefusedBeforeTheRun) {
    Sample run(sample_csv(500, 6));
    const std::string fifo = run.dir.file("fifo");
    // Nothing writes to this pipe, so a program that opened it for reading could wait without end
    // instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* label;
        std::vector<std::string> extra;
        bool use_fifo;
        const char* report;
    };
    const Case cases[] = {
        {"the output CSV's path", {"--fcs-out", run.out}, false, "is also the output CSV"},
        {"the input's path", {"--fcs-out", run.in}, false, "is also the input file"},
        {"the report's path",
         {"--qc-report", run.fcs, "--fcs-out", run.fcs},
         false,
         "is also the report page"},
        {"an empty path", {"--fcs-out="}, false, "option --fcs-out: the path is empty"},
        {"a pipe as input", {"--fcs-out", run.fcs}, true, "is no regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = run.args();
        if (c.use_fifo) args[1] = fifo;  // never opened: refused first
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ExeResult r = run_classifier_exe(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(run.out));
        EXPECT_FALSE(fs::exists(run.fcs));
    }
    // A prefix names the option.
    std::vector<std::string> args = run.args();
    // Comes after the loop because it succeeds, and so creates the files that the cases expect to
    // be absent.
    args.insert(args.end(), {"--f", run.fcs});
    EXPECT_EQ(run_classifier_exe(args).status, 0);
    EXPECT_TRUE(fs::exists(run.fcs));
}

// Pins the order of a run's files: the output CSV and population list first, then the FCS file,
// then the report page. A failure in the middle keeps the first two and never reaches the page.
TEST(FcsOutRunTest, AnFcsFileThatCannotBeWrittenFailsTheRunAfterTheResultFiles) {
    Sample run(sample_csv(500, 7));
    std::vector<std::string> args = run.args();
    // The folder does not exist, so no file can be created in it.
    const std::string fcs = run.dir.file("no-such-folder/out.fcs");
    args.insert(args.end(), {"--fcs-out", fcs, "--qc-report", run.dir.file("report.html")});
    const ExeResult r = run_classifier_exe(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the FCS file '" + fcs + "'"), std::string::npos) << r.err;
    // The closing message must not appear when one of the files is missing.
    EXPECT_EQ(r.out.find("Files saved"), std::string::npos);
    EXPECT_TRUE(fs::exists(run.out));
    EXPECT_TRUE(fs::exists(run.pop));
    EXPECT_FALSE(fs::exists(run.dir.file("report.html"))) << "the page comes after it";
}

ExeResult run_batch_exe(const std::vector<std::string>& args) {
    return run_exe(CELLCYCLE_BATCH_EXE, args);
}

// Runs a folder of three samples, one of which fails, and compares the FCS files of the other two
// with those of single runs.
TEST(FcsOutRunTest, TheBatchWritesEachSamplesFileAsTheClassifierDoes) {
    TempDir dir;
    const fs::path plate = dir.path / "plate", results = dir.path / "results";
    fs::create_directories(plate);
    fs::create_directories(results);
    write_file((plate / "A01.csv").string(), sample_csv(2000, 1));
    write_file((plate / "A02.csv").string(), sample_csv(2500, 2));
    // Lacks the EdU-A and pH3-A columns that the selection names.
    write_file((plate / "A03.csv").string(), "EventNumberDP,DAPI-A\n1,2\n");  // fails
    // Put there beforehand so that its removal can be seen once A03 has failed.
    write_file((results / "A03.fcs").string(), "from an earlier batch");
    const std::vector<std::string> base = {"--selectedParams", selection, "-r", "7", "-o",
                                           results.string()};

    std::vector<std::string> args = base;
    args.insert(args.end(), {"--fcs-out", plate.string()});
    const ExeResult r = run_batch_exe(args);
    // One failed sample is enough for status 1, though the other two are written.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(results / "A03.fcs")) << "a failed sample keeps no file";
    for (const char* name : {"A01", "A02"}) {
        SCOPED_TRACE(name);
        const std::string own = dir.file(std::string(name) + ".fcs");
        const std::string input = (plate / (std::string(name) + ".csv")).string();
        const ExeResult c =
            run_classifier_exe({"-i", input, "-o", dir.file("o.csv"), "-p", dir.file("p.txt"),
                                "--selectedParams", selection, "-r", "7", "--fcs-out", own});
        ASSERT_EQ(c.status, 0) << c.err;
        // Compared byte for byte, so nothing in the file may depend on its own path or on which
        // program wrote it.
        EXPECT_EQ(read_file((results / (std::string(name) + ".fcs")).string()), read_file(own));
    }

    // Without the option: no FCS file, and none of an earlier batch removed.
    write_file((results / "A03.fcs").string(), "not the batch's");
    // Removed so that a file found here afterwards could only come from the second batch.
    fs::remove(results / "A01.fcs");
    const ExeResult again = run_batch_exe([&] {
        std::vector<std::string> a = base;
        a.push_back(plate.string());
        return a;
    }());
    EXPECT_EQ(again.status, 1);
    EXPECT_FALSE(fs::exists(results / "A01.fcs"));
    EXPECT_EQ(read_file((results / "A03.fcs").string()), "not the batch's");
}

TEST(FcsOutRunTest, ASignalWhileTheFcsFileIsWrittenRemovesItsTemporaryFile) {
    Sample run(sample_csv(800, 3));
    // Earlier contents at the target show whether the interrupted run touched it.
    write_file(run.fcs, "earlier");
    StartOptions options;
    options.hold = true;
    std::unique_ptr<BackgroundRun> background = start_classifier(run.with_fcs(), options);
    std::string temp;
    // The run stops at each file in turn. The first is waited for directly, the later ones after
    // the hold before them is released, so `temp` ends as the FCS file's temporary path.
    for (int file = 0; file < 3; ++file) {  // the output CSV, the population list, the FCS file
        if (file > 0) background->release_hold();
        temp = background->wait_for_hold();
        ASSERT_FALSE(temp.empty());
    }
    // rfind from position 0 tests for a prefix, here a dot, the target's name and the program's
    // name; what follows is left open.
    EXPECT_EQ(fs::path(temp).filename().string().rfind(".out.fcs.cellcycle-classify.", 0), 0u)
        << temp;
    background->send_signal(SIGTERM);
    const ExeResult r = background->wait();
    // The shell's convention for a run ended by a signal: 128 + 15 = 143.
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(read_file(run.fcs), "earlier");
    // The CSV and population list were complete before the signal and stay; no temporary file is
    // left beside them.
    EXPECT_EQ(names_in(run.dir.path),
              (std::vector<std::string>{"in.csv", "out.csv", "out.fcs", "pop.txt"}));
}

}  // namespace
