// Whole runs of the built program on FCS input: the same events as an FCS file
// and as the host's CSV give the same console lines and the same result files,
// and every real instrument file of tests/data/fcs/ classifies, telling on
// standard error what it tolerated, or for the deliberately broken ones fails
// with one clear report and no result file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/csv/csv_reader.h"
#include "data/fcs/fcs_reader.h"
#include "fcs_writer.h"
#include "test_support.h"

namespace {

using testing_support::ExeResult;
using testing_support::fcs_integers;
using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::FcsDataSet;
using testing_support::lines_of;
using testing_support::read_file;
using testing_support::run_classifier_exe;
using testing_support::TempDir;
using testing_support::write_fcs_file;
using testing_support::write_file;

const std::string source_dir = CELLCYCLE_SOURCE_DIR;
const std::string real_dir = source_dir + "/tests/data/fcs/";

struct Outcome {
    ExeResult result;
    std::string output;  // the output CSV, "" when absent
    std::string populations;
    bool files_written = false;
};

Outcome classify(const TempDir& dir, const std::string& input, const std::string& selection,
                 const std::vector<std::string>& more = {}) {
    const std::string out = dir.file("out.csv"), pop = dir.file("pop.txt");
    std::filesystem::remove(out);
    std::filesystem::remove(pop);
    std::vector<std::string> args = {"-i",      input, "-o", out, "-p", pop, "--selectedParams",
                                     selection, "-r",  "7"};
    args.insert(args.end(), more.begin(), more.end());
    Outcome run;
    run.result = run_classifier_exe(args);
    run.files_written = std::filesystem::exists(out) || std::filesystem::exists(pop);
    if (std::filesystem::exists(out)) run.output = read_file(out);
    if (std::filesystem::exists(pop)) run.populations = read_file(pop);
    return run;
}

// The example sample as an FCS file of `type` (D: its values exactly; I: its
// values rounded to whole numbers, which the CSV then holds too).
struct Pair {
    std::string csv_path, fcs_path;
};

Pair sample_as_fcs(const TempDir& dir, char type) {
    const std::string sample = source_dir + "/examples/sample.csv";
    const std::vector<std::string> names = {"Time",   "FSC-A",  "FSC-H", "SSC-A", "SSC-H", "DAPI-A",
                                            "DAPI-H", "DAPI-W", "EdU-A", "EdU-H", "pH3-A", "pH3-H"};
    std::vector<std::string> patterns;
    for (const std::string& name : names) patterns.push_back("^" + name + "$");
    const EventData data = read_events_file(sample, patterns, 1 << 20);
    const std::size_t n = data.table.num_events;
    std::vector<std::vector<double>> events(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (const Column& column : data.table.params) {
            double v = column.doubles.at(i);
            if (type == 'I')
                v = v < 0 ? 0 : static_cast<double>(static_cast<std::int64_t>(v + 0.5));
            events[i].push_back(v);
        }
    }
    std::vector<FcsChannel> channels;
    for (const std::string& name : names) {
        FcsChannel c;
        c.name = name;
        c.bits = type == 'I' ? 32 : 64;
        c.range = "4294967296";
        channels.push_back(c);
    }
    Pair pair;
    pair.fcs_path = dir.file(std::string("sample-") + type + ".fcs");
    write_fcs_file(pair.fcs_path, {fcs_list_mode(type, type == 'I', channels, events)});
    if (type == 'D') {
        pair.csv_path = sample;
    } else {
        std::string csv = "EventNumberDP";
        for (const std::string& name : names) {
            csv += ',';
            csv += name;
        }
        csv += "\n";
        for (std::size_t i = 0; i < n; ++i) {
            csv += std::to_string(i + 1);
            for (double v : events[i]) {
                csv += ',';
                csv += std::to_string(static_cast<std::int64_t>(v));
            }
            csv += "\n";
        }
        pair.csv_path = dir.file("sample-I.csv");
        write_file(pair.csv_path, csv);
    }
    return pair;
}

TEST(FcsInputEndToEndTest, SameRunAsTheSameEventsInCsv) {
    TempDir dir;
    for (char type : {'D', 'I'}) {
        SCOPED_TRACE(std::string("data type ") + type);
        const Pair pair = sample_as_fcs(dir, type);
        // The doublet gate's column is searched among the parameters as the
        // selected ones are.
        for (const auto& [selection, more] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"[DAPI-A, EdU-A, pH3-A]", {}},
                 {"[DAPI-A, EdU-A]", {}},
                 {"[DAPI-A, EdU-A, pH3-A]", {"--doublets", "DAPI-H"}},
                 {"[DAPI-A, EdU-A]", {"--doublets", "^DAPI-W$", "--asinh", "150"}}}) {
            SCOPED_TRACE(selection + (more.empty() ? "" : " " + more[1]));
            const Outcome csv = classify(dir, pair.csv_path, selection, more);
            const Outcome fcs = classify(dir, pair.fcs_path, selection, more);
            ASSERT_EQ(csv.result.status, 0) << csv.result.err;
            EXPECT_EQ(fcs.result.status, 0) << fcs.result.err;
            EXPECT_EQ(fcs.result.out, csv.result.out);
            EXPECT_EQ(fcs.result.err, "");
            EXPECT_EQ(fcs.output, csv.output);
            EXPECT_EQ(fcs.populations, csv.populations);
            EXPECT_GT(lines_of(fcs.populations).size(), 1u);
        }
    }
}

// The manifest's files, and for each its parameters' short names.
std::vector<std::pair<std::string, std::vector<std::string>>> manifest_files() {
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    const std::vector<std::string> lines = lines_of(read_file(real_dir + "manifest.tsv"));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = lines[k].find('\t', at);
            fields.push_back(lines[k].substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        std::vector<std::string> names;
        if (fields.size() > 8) {
            for (std::size_t at = 0;;) {
                const std::size_t bar = fields[8].find(" | ", at);
                names.push_back(fields[8].substr(at, bar - at));
                if (bar == std::string::npos) break;
                at = bar + 3;
            }
        }
        files.emplace_back(fields[0], names);
    }
    return files;
}

// A selection of the first three short names, each matched exactly.
std::string first_names(const std::vector<std::string>& names) {
    std::string selection = "[";
    for (std::size_t k = 0; k < names.size() && k < 3; ++k) {
        if (k > 0) selection += ", ";
        selection += "^";
        for (char c : names[k]) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == ' ';
            if (!plain) selection.push_back('\\');
            selection.push_back(c);
        }
        selection += "$";
    }
    return selection + "]";
}

TEST(FcsInputEndToEndTest, RealFilesClassifyOrFailClearly) {
    struct Case {
        const char* file;
        const char* selection;
        std::size_t events;  // 0: the run fails
        const char* report;  // part of the failure report, when it fails
    };
    // The manifest's other files, with their first three parameters, classify.
    const std::vector<Case> cases = {
        {"fcsparser/fortessa_fcs30_float_spill.fcs", "[FITC-A, AmCyan-A, PE-Texas Red-A]", 11585,
         ""},
        {"fcsparser/large_offsets.fcs", "[FITC-A, AmCyan-A, PE-Texas Red-A]", 11585, ""},
        {"fcsparser/facscalibur_fcs20_int16.fcs", "[FL2-A, FL1-H, FL3-H]", 37395, ""},
        {"fcsparser/cyflow_fcs30_mixed_widths.fcs", "[FL1, FSC, FL2]", 725, ""},
        {"fcsparser/macsquant_duplicate_names.fcs", "[FSC-A, SSC-A]", 8129, ""},
        {"flowio/coulter_two_datasets.lmd", "[FS Lin, FL1 Log, FL2 Log]", 18110, ""},
        {"fcsparser/macsquant_fcs31_float_spillover.fcs", "[FSC-A, SSC-A]", 0,
         "keyword $SPILLOVER (byte 618): the spillover matrix lists 6 parameters"},
        {"flowio/stratedigm_variable_int.fcs", "[FSC LogH, SSC LogH]", 0,
         "keyword SPILL (byte 4654): the spillover matrix names parameter"},
        {"flowio/data_start_offset_discrepancy.fcs", "[FSC LogH, SSC LogH]", 0,
         "keyword SPILL (byte 4654)"},
        {"flowio/stratedigm_data_end_discrepancy.fcs", "[FSC LogH, SSC LogH]", 0,
         "keyword SPILL (byte 4654)"},
        {"fcsparser/corrupted.fcs", "[A, B]", 0,
         "not a valid FCS file: it begins with 'oi21j0', not with its version (such as FCS3.1); "
         "nor is it an events CSV (no column is named EventNumberDP)"},
    };
    TempDir dir;
    std::size_t runs = 0;
    for (const auto& [file, names] : manifest_files()) {
        SCOPED_TRACE(file);
        Case c{file.c_str(), "", 1, ""};
        std::string selection = first_names(names);
        for (const Case& listed : cases) {
            if (file == listed.file) {
                c = listed;
                selection = listed.selection;
            }
        }
        const std::string path = real_dir + file;
        const Outcome run = classify(dir, path, selection);
        ++runs;
        const std::vector<std::string> console = lines_of(run.result.out);
        const bool compensation_fails =
            std::string(c.report).find("spillover") != std::string::npos ||
            std::string(c.report).find("SPILL") != std::string::npos;
        if (c.events == 0) {
            EXPECT_EQ(run.result.status, 1);
            EXPECT_EQ(console.back(), "\tReading Data...");
            EXPECT_EQ(lines_of(run.result.err).size(), 1u) << run.result.err;
            EXPECT_NE(run.result.err.find(path + ": "), std::string::npos);
            EXPECT_NE(run.result.err.find(c.report), std::string::npos) << run.result.err;
            EXPECT_FALSE(run.files_written);
            if (!compensation_fails) continue;
            EXPECT_NE(run.result.err.find("--no-compensation reads the file uncompensated"),
                      std::string::npos);
        }
        const std::vector<std::string> extra = compensation_fails
                                                   ? std::vector<std::string>{"--no-compensation"}
                                                   : std::vector<std::string>{};
        const Outcome read = c.events == 0 ? classify(dir, path, selection, extra) : run;
        EXPECT_EQ(read.result.status, 0) << read.result.err;
        EXPECT_EQ(lines_of(read.result.out).back(), "Files saved");
        const std::vector<std::string> rows = lines_of(read.output);
        ASSERT_GT(rows.size(), 1u);
        const std::size_t events = c.events <= 1 ? rows.size() - 1 : c.events;
        ASSERT_EQ(rows.size(), events + 1);
        EXPECT_EQ(rows[0], "EventNumberDP,Vantile Population_7");
        EXPECT_EQ(rows[1].rfind("1,", 0), 0u);
        EXPECT_EQ(rows.back().substr(0, rows.back().find(',')), std::to_string(events));

        // Standard error holds the reader's notes, one line each, and nothing else.
        std::vector<std::string> patterns;
        const std::string inner = selection.substr(1, selection.size() - 2);
        for (std::size_t at = 0;;) {
            const std::size_t comma = inner.find(", ", at);
            patterns.push_back(inner.substr(at, comma - at));
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
        const EventData data = read_fcs_file(
            path, patterns, compensation_fails ? Compensation::none : Compensation::apply);
        std::string notes;
        for (const std::string& note : data.input_notes)
            notes += "Note: " + path + ": " + note + "\n";
        EXPECT_EQ(read.result.err, notes);
    }
    EXPECT_EQ(runs, 21u);
}

TEST(FcsInputEndToEndTest, CompensationChangesTheRunAndCanBeLeftOut) {
    // Two groups that differ only by light spilled from A into B: compensated,
    // B is the same for both and the run finds one S-marker level.
    std::vector<std::vector<double>> events;
    for (int i = 0; i < 300; ++i) {
        const double a = i % 2 == 0 ? 1000 + i % 7 : 5000 + i % 5;
        const double b = 100 + (i % 11) + 0.5 * a;
        events.push_back({a, b});
    }
    std::vector<FcsChannel> channels(2);
    channels[0].name = "A";
    channels[1].name = "B";
    channels[0].bits = channels[1].bits = 64;
    FcsDataSet set = fcs_list_mode('D', false, channels, events);
    set.keywords.emplace_back("$SPILLOVER", "2,A,B,1,0.5,0,1");
    TempDir dir;
    const std::string path = dir.file("two.fcs");
    write_fcs_file(path, {set});
    const Outcome compensated = classify(dir, path, "[A, B]");
    const Outcome stored = classify(dir, path, "[A, B]", {"--no-compensation"});
    EXPECT_EQ(compensated.result.status, 0) << compensated.result.err;
    EXPECT_EQ(stored.result.status, 0) << stored.result.err;
    EXPECT_NE(compensated.output, stored.output);
    EXPECT_EQ(lines_of(compensated.output).size(), 301u);
}

}  // namespace
