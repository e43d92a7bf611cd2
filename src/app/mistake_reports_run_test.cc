// The common first mistakes as the programs report them: a parameter list
// that fits no column, an option name with a slip in it, a plate that fails
// alike; and what the programs print when asked or when a batch ends well.
// Each case: the program, its arguments, the exit status and the fragments
// that the report must hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "fcs_writer.h"
#include "sample.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ExeResult;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::run_exe;
using testing_support::TempDir;
using testing_support::write_fcs_file;
using testing_support::write_file;

enum class Program { classifier, batch, batch_on_a_terminal, make_sample };

struct Case {
    const char* what;
    Program program;
    std::vector<std::string>
        args;  // CSV, WIDE, FCS, PLATE, FCS_PLATE, GOOD_PLATE, OUT, POP, RESULTS
    int status;
    std::vector<std::string> err;       // fragments of standard error, in this order
    std::vector<std::string> out = {};  // fragments of standard output
    bool one_error_line = true;         // standard error is one line, or nothing
};

std::string sample_csv(std::size_t events, std::uint64_t seed) {
    SampleOptions options;
    options.events = events;
    options.seed = seed;
    std::ostringstream csv;
    write_sample(csv, options);
    return csv.str();
}

// The inputs the cases name, in one folder.
struct Inputs {
    TempDir dir;
    std::string csv = dir.file("events.csv");
    std::string wide = dir.file("wide.csv");
    std::string fcs = dir.file("data.fcs");
    std::string plate = dir.file("plate");
    std::string fcs_plate = dir.file("fcs plate");
    std::string good_plate = dir.file("good plate");

    Inputs() {
        write_file(csv,
                   "EventNumberDP,FSC-A,DAPI-A,EdU-A,pH3 (Ser10)-A,BL1-A [DAPI]\n"
                   "1,10,20,30,40,50\n2,11,21,31,41,51\n");
        std::string header = "EventNumberDP,DAPI-A";
        std::string row = "1,2";
        for (int k = 1; k <= 300; ++k) {
            header += ",FL" + std::to_string(k) + "-A";
            row += ",3";
        }
        write_file(wide, header + "\n" + row + "\n");
        std::vector<FcsChannel> channels(3);
        channels[0].name = "FL1-A";
        channels[0].stain = "DAPI";
        channels[1].name = "FL2-A";
        channels[1].stain = "EdU";
        channels[2].name = "SSC-A";
        write_fcs_file(fcs, {fcs_list_mode('F', false, channels, {{1, 2, 3}, {4, 5, 6}})});
        for (const std::string* folder : {&plate, &fcs_plate, &good_plate}) {
            fs::create_directory(*folder);
        }
        for (int k = 1; k <= 3; ++k) {
            write_file(plate + "/p_A0" + std::to_string(k) + ".csv", sample_csv(200, 1));
        }
        // Each file names itself, as any instrument does.
        for (const char* well : {"B01", "B02"}) {
            write_fcs_file(fcs_plate + "/p_" + well + ".fcs",
                           {fcs_list_mode('F', false, channels, {{1, 2, 3}})});
        }
        write_file(good_plate + "/g_A01.csv", sample_csv(1500, 3));
        write_file(good_plate + "/g_A02.csv", sample_csv(1500, 4));
    }
};

ExeResult run_on_a_terminal(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ExeResult r;
    r.status = run_batch(args, nullptr, out, err, true);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(MistakeReportsRunTest, EachMistakeIsReportedWithHowToFixIt) {
    Inputs in;
    const std::string results = in.dir.file("results");
    const std::vector<std::string> run = {"-i", "CSV", "-o", "OUT", "-p", "POP", "-r", "7"};
    auto classify = [&](std::vector<std::string> args, const std::string& input = "CSV") {
        std::vector<std::string> all = run;
        all[1] = input;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    const std::string columns =
        "the 6 columns are 'EventNumberDP', 'FSC-A', 'DAPI-A', 'EdU-A', 'pH3 (Ser10)-A', "
        "'BL1-A [DAPI]'\n";
    const std::string fcs_names =
        "the 3 short names ($PnN) are 'FL1-A', 'FL2-A', 'SSC-A'; the 2 stain names ($PnS) are "
        "'DAPI', 'EdU'\n";
    const std::string csv_miss = "matches no column; ";
    std::string wide_names = "the 302 columns are 'EventNumberDP', 'DAPI-A', 'FL1-A', ";
    const std::vector<Case> cases = {
        // Parameter names.
        {"wrong case",
         Program::classifier,
         classify({"--selectedParams", "[dapi-a, EdU-A]"}),
         1,
         {"Error: pattern 'dapi-a' " + csv_miss + "'DAPI-A' would match ignoring case; " +
          columns}},
        {"regular-expression characters",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A, pH3 (Ser10)-A]"}),
         1,
         {"Error: pattern 'pH3 (Ser10)-A' " + csv_miss +
          "taken literally it is part of 'pH3 (Ser10)-A', but ( ) are regular-expression "
          "characters: write 'pH3 \\(Ser10\\)-A'; " +
          columns}},
        {"a name with square brackets",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A, ^BL1-A [DAPI]$]"}),
         1,
         {"Error: pattern '^BL1-A DAPI$' " + csv_miss +
          "'BL1-A [DAPI]' would match but for its square brackets, which the --selectedParams "
          "list cannot hold: write them as \\x5B and \\x5D ('BL1-A \\x5BDAPI\\x5D'); " +
          columns}},
        {"square brackets escaped as in other expressions",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A, BL1-A \\[DAPI\\]]"}),
         1,
         {"Error: pattern 'BL1-A \\DAPI\\': invalid regular expression: ",
          "; 'BL1-A [DAPI]' would match but for its square brackets"}},
        {"no space after the commas",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A,EdU-A,FSC-A]"}),
         1,
         {"Error: pattern 'DAPI-A,EdU-A,FSC-A' " + csv_miss +
          "it holds a comma: patterns are separated by a comma and one space "
          "('DAPI-A, EdU-A, FSC-A'); " +
          columns}},
        {"the space before the comma",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A ,EdU-A]"}),
         1,
         {"Error: pattern 'DAPI-A ,EdU-A' " + csv_miss +
          "it holds a comma: patterns are separated by a comma and one space ('DAPI-A, EdU-A')"}},
        {"spaces on both sides",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A , EdU-A]"}),
         1,
         {"Error: pattern 'DAPI-A ' " + csv_miss +
          "it ends with a space: patterns are separated by a comma and one space; " + columns}},
        {"two spaces",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A,  EdU-A]"}),
         1,
         {"Error: pattern ' EdU-A' " + csv_miss + "it begins with a space"}},
        {"hundreds of columns",
         Program::classifier,
         classify({"--selectedParams", "[DAPI-A, EdU]"}, "WIDE"),
         1,
         {"Error: pattern 'EdU' " + csv_miss + wide_names, "'FL38-A' and 262 more\n"}},
        {"FCS: no short name, no stain name",
         Program::classifier,
         classify({"--selectedParams", "[DAPI, PE]"}, "FCS"),
         1,
         {"Error: pattern 'PE' matches no parameter, neither by short name ($PnN) nor by stain "
          "name ($PnS); " +
          fcs_names}},
        {"FCS: a stain name in the wrong case",
         Program::classifier,
         classify({"--selectedParams", "[dapi, EdU]"}, "FCS"),
         1,
         {"Error: pattern 'dapi' matches no parameter, neither by short name ($PnN) nor by "
          "stain name ($PnS); 'DAPI' would match ignoring case; " +
          fcs_names}},
        // Option names.
        {"classifier: a slip in a long name",
         Program::classifier,
         classify({"--selectedParms", "[DAPI-A, EdU-A]"}),
         1,
         {"Error: ambiguous or unknown option --selectedParms: did you mean --selectedParams?\n"}},
        {"classifier: a long name in upper case",
         Program::classifier,
         classify({"--QC-REPORT=x.html", "--selectedParams", "[DAPI-A, EdU-A]"}),
         1,
         {"Error: ambiguous or unknown option --QC-REPORT: did you mean --qc-report?\n"}},
        {"classifier: a long name with one dash",
         Program::classifier,
         classify({"-selectedParams", "[DAPI-A, EdU-A]"}),
         1,
         {"Error: unknown option -e: did you mean --selectedParams?\n"}},
        {"classifier: nothing near",
         Program::classifier,
         classify({"--frobnicate"}),
         1,
         {"Error: ambiguous or unknown option --frobnicate\n"}},
        {"batch: a slip in a long name",
         Program::batch,
         {"--no-reprots", "--selectedParams", "[DAPI-A, EdU-A]", "-r", "7", "-o", "RESULTS",
          "PLATE"},
         2,
         {"Error: ambiguous or unknown option --no-reprots: did you mean --no-reports?\n"}},
        {"batch: a shortened name that fits two",
         Program::batch,
         {"--no", "--selectedParams", "[DAPI-A, EdU-A]", "-r", "7", "-o", "RESULTS", "PLATE"},
         2,
         {"Error: ambiguous or unknown option --no: it could be --no-reports or "
          "--no-compensation\n"}},
        // A plate that fails alike, and one that ends well.
        {"batch: every sample fails alike",
         Program::batch,
         {"--selectedParams", "[dapi-a, EdU-A]", "-r", "7", "-o", "RESULTS", "PLATE"},
         1,
         {"Error: all 3 samples failed: pattern 'dapi-a' matches no column; 'DAPI-A' would "
          "match ignoring case; the 13 columns are 'EventNumberDP', "}},
        {"batch: every FCS sample fails alike",
         Program::batch,
         {"--selectedParams", "[DAPI, PE]", "-r", "7", "-o", "RESULTS", "FCS_PLATE"},
         1,
         {"Error: all 2 samples failed: pattern 'PE' matches no parameter, neither by short "
          "name ($PnN) nor by stain name ($PnS); " +
          fcs_names}},
        {"batch: a good plate prints nothing but on a terminal",
         Program::batch,
         {"--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "-o", "RESULTS", "GOOD_PLATE"},
         0,
         {}},
        {"batch on a terminal: one last line",
         Program::batch_on_a_terminal,
         {"--selectedParams", "[DAPI-A, EdU-A, pH3-A]", "-r", "7", "-o", "RESULTS", "GOOD_PLATE"},
         0,
         {"\r2/2 samples done, 0 failed",
          "\r2 samples done, 0 failed; overview: RESULTS/summary.html\n"},
         {},
         false},
        {"batch on a terminal: failures, then the last line",
         Program::batch_on_a_terminal,
         {"--selectedParams", "[DAPI-A, EdU-A]", "-r", "7", "-o", "RESULTS", "FCS_PLATE",
          "GOOD_PLATE"},
         1,
         {"Error: sample p_B01: pattern 'DAPI-A' matches no parameter",
          "\nError: sample p_B02: pattern 'DAPI-A' matches no parameter",
          "\n4 samples done, 2 failed; overview: RESULTS/summary.html\n"},
         {},
         false},
        {"batch: the usage points to the manual page",
         Program::batch,
         {"--help"},
         0,
         {},
         {"usage: cellcycle-batch", "man cellcycle-batch"}},
        // The sample generator.
        {"make-sample --help",
         Program::make_sample,
         {"--help"},
         0,
         {},
         {"usage: make-sample [--events N]", "\n  -h, --help "}},
        {"make-sample -h", Program::make_sample, {"-h"}, 0, {}, {"usage: make-sample"}},
        {"make-sample: a mistake",
         Program::make_sample,
         {"--bogus"},
         2,
         {"make-sample: unknown argument --bogus\nusage: make-sample [--events N]"},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a == "CSV") a = in.csv;
            if (a == "WIDE") a = in.wide;
            if (a == "FCS") a = in.fcs;
            if (a == "PLATE") a = in.plate;
            if (a == "FCS_PLATE") a = in.fcs_plate;
            if (a == "GOOD_PLATE") a = in.good_plate;
            if (a == "OUT") a = in.dir.file("out.csv");
            if (a == "POP") a = in.dir.file("pop.txt");
            if (a == "RESULTS") a = results;
        }
        ExeResult r;
        switch (c.program) {
            case Program::classifier: r = testing_support::run_classifier_exe(args); break;
            case Program::batch: r = run_exe(CELLCYCLE_BATCH_EXE, args); break;
            case Program::batch_on_a_terminal: r = run_on_a_terminal(args); break;
            case Program::make_sample: r = run_exe(MAKE_SAMPLE_EXE, args); break;
        }
        EXPECT_EQ(r.status, c.status) << r.err;
        std::size_t at = 0;
        for (std::string fragment : c.err) {
            if (const std::size_t k = fragment.find("RESULTS"); k != std::string::npos) {
                fragment.replace(k, 7, results);
            }
            const std::size_t found = r.err.find(fragment, at);
            EXPECT_NE(found, std::string::npos) << fragment << "\nin: " << r.err;
            if (found != std::string::npos) at = found + fragment.size();
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
        if (c.one_error_line && !r.err.empty()) {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
        }
        for (const std::string& fragment : c.out) {
            EXPECT_NE(r.out.find(fragment), std::string::npos) << fragment << "\nin: " << r.out;
        }
        if (c.out.empty() && c.program != Program::classifier) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_FALSE(fs::exists(in.dir.file("out.csv")));
        fs::remove_all(results);
    }
}

}  // namespace
