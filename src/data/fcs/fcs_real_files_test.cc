// The FCS reader on files that real instruments wrote (tests/data/fcs/),
// checked against the facts that the folder's manifest gives for every one of
// them: the version, the parameters' names, the number of events and the
// values of the first, second and last event; the notes of what each departs
// from the standard in; and their spillover matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/fcs/fcs_header.h"
#include "data/fcs/fcs_reader.h"
#include "data/read_data.h"
#include "run_failure.h"
#include "test_support.h"

namespace {

const std::string data_dir = std::string(CELLCYCLE_SOURCE_DIR) + "/tests/data/fcs/";

struct ManifestRow {
    std::string file, version, data_type, byte_order, spillover;
    std::size_t parameters = 0, events = 0;
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;  // event 1, event 2, last event
};

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + separator.size();
    }
}

std::vector<ManifestRow> manifest() {
    std::ifstream in(data_dir + "manifest.tsv");
    std::string line;
    std::getline(in, line);  // the header
    std::vector<ManifestRow> rows;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> f = split(line, "\t");
        ManifestRow row;
        row.file = f.at(0);
        row.version = f.at(1);
        if (row.version.rfind("FCS", 0) == 0) {
            row.data_type = f.at(2);
            row.byte_order = f.at(3);
            row.parameters = std::stoul(f.at(4));
            row.events = std::stoul(f.at(5));
            row.spillover = f.at(6);
            row.names = split(f.at(8), " | ");
            for (std::size_t k = 9; k < 12; ++k) {
                std::vector<double> event;
                for (const std::string& v : split(f.at(k), " ")) event.push_back(std::stod(v));
                row.values.push_back(event);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// A pattern that matches exactly `name`: every character that is not a
// letter or digit behind a backslash.
std::string exact_pattern(const std::string& name) {
    std::string pattern = "^";
    for (char c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && static_cast<unsigned char>(c) < 0x80) pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern + "$";
}

double value_at(const Column& column, std::size_t i) {
    return column.type == ColumnType::integer ? static_cast<double>(column.integers.at(i))
                                              : column.doubles.at(i);
}

std::string failure_of(const std::string& path, const std::vector<std::string>& patterns) {
    try {
        read_fcs_file(path, patterns, Compensation::apply);
    } catch (const RunFailure& failure) {
        return failure.what();
    }
    return "";
}

// What a file departs from the standard in, as its notes tell it, and how
// reading it compensated ends. Files not listed read without a note and
// compensate without a report.
struct Expected {
    const char* file;
    std::vector<std::string> notes;        // part of each note, in order
    const char* compensation_report = "";  // part of the report when compensating fails
};

const std::vector<Expected>& expectations() {
    static const std::vector<Expected> all = {
        {"fcsparser/cyflow_fcs30_mixed_widths.fcs",
         {"the TEXT segment ends in 87 bytes of padding (spaces, NULs or line ends) after the "
          "last value; passed over",
          "the supplemental TEXT offsets ($BEGINSTEXT/$ENDSTEXT, bytes 16681-58392) name bytes "
          "that do not begin with the TEXT's delimiter, so hold no keywords; passed over"}},
        {"flowio/accuri_c6plus_fcs31_int32.fcs",
         {"the supplemental TEXT offsets ($BEGINSTEXT/$ENDSTEXT, bytes 58-4417) name the primary "
          "TEXT segment itself; it was read once"}},
        {"fcsparser/macsquant_duplicate_names.fcs",
         {"the TEXT segment ends in 1 byte of padding",
          "the DATA segment ($BEGINDATA-$ENDDATA) (bytes 2256-294900) holds one byte more than "
          "the $TOT 8129 events of 36 bytes; the events were read and the last byte passed over"}},
        {"fcsparser/macsquant_fcs31_float_spillover.fcs",
         {"the TEXT segments end in 2 bytes of padding",
          "(bytes 127605-887605) holds one byte more than the $TOT 10000 events of 76 bytes"},
         "keyword $SPILLOVER (byte 618): the spillover matrix lists 6 parameters, so it needs 6 "
         "names and 36 values, but holds 6 names and no values; --no-compensation reads the file "
         "uncompensated"},
        {"flowio/coulter_two_datasets.lmd",
         {"the TEXT segment ends in 1 byte of padding",
          "the DATA segment (HEADER) (bytes 8192-297952) holds one byte more than the $TOT 18110 "
          "events of 16 bytes"}},
        {"flowio/stratedigm_variable_int.fcs",
         {},
         "keyword SPILL (byte 4654): the spillover matrix names parameter "
         "'xxxxxxxxxxxxxxxxxxxxxxxxxxxx', which the file does not have"},
        {"flowio/data_start_offset_discrepancy.fcs",
         {"the HEADER's DATA offsets (bytes 5555-6188) and $BEGINDATA/$ENDDATA (bytes 6081-6188) "
          "disagree: the first overlaps the TEXT segment (bytes 74-6080); the events were read "
          "from the second, which holds the $TOT 2 events of 54 bytes"},
         "keyword SPILL (byte 4654): the spillover matrix names parameter"},
        {"flowio/stratedigm_data_end_discrepancy.fcs",
         {"the HEADER's DATA offsets (bytes 6081-6944) and $BEGINDATA/$ENDDATA (bytes 6081-6188) "
          "disagree: the first ends past the end of the file (6263 bytes); the events were read "
          "from the second"},
         "keyword SPILL (byte 4654): the spillover matrix names parameter"},
        {"flowio/facscalibur_fcs20_empty_values.fcs",
         {"4 keywords have an empty value, written as a doubled delimiter after the keyword (the "
          "first: &5DATA FILE PREFIX PART #1 at byte 2089); read as empty"}},
    };
    return all;
}

const Expected& expected_for(const std::string& file) {
    static const Expected none{"", {}, ""};
    for (const Expected& e : expectations()) {
        if (file == e.file) return e;
    }
    return none;
}

TEST(FcsRealFilesTest, ValuesAsTheManifestGivesThem) {
    const std::vector<ManifestRow> rows = manifest();
    ASSERT_EQ(rows.size(), 21u);
    for (const Expected& e : expectations()) {
        bool listed = false;
        for (const ManifestRow& row : rows) listed = listed || row.file == e.file;
        EXPECT_TRUE(listed) << e.file;
    }
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = data_dir + row.file;
        std::ifstream in(path, std::ios::binary);
        char first[6] = {};
        in.read(first, 6);
        if (row.version == "not an FCS file") {
            EXPECT_FALSE(is_fcs_file(path));
            continue;
        }
        EXPECT_TRUE(is_fcs_file(path));
        ASSERT_TRUE(fcs_version_of(std::string_view(first, 6)).has_value());
        EXPECT_EQ(fcs_version_name(*fcs_version_of(std::string_view(first, 6))), row.version);

        std::vector<std::string> patterns;
        for (const std::string& name : row.names) patterns.push_back(exact_pattern(name));
        const EventData data = read_fcs_file(path, patterns, Compensation::none);
        EXPECT_EQ(data.feature_names, row.names);
        ASSERT_EQ(data.table.params.size(), row.parameters);
        ASSERT_EQ(data.table.num_events, row.events);
        const std::size_t rows_of[3] = {0, 1, row.events - 1};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t p = 0; p < row.parameters; ++p) {
                // Within 4 units in the last place: the manifest's values of
                // logarithmic channels differ from 10^(f1 * x / $PnR) * f2 as
                // computed here in the last bit or two, and pow may round
                // either way in another C library.
                EXPECT_DOUBLE_EQ(value_at(data.table.params[p], rows_of[k]), row.values[k][p])
                    << row.names[p] << ", event " << rows_of[k] + 1;
            }
        }
        EXPECT_EQ(data.event_num_col.integers.front(), 1);
        EXPECT_EQ(data.event_num_col.integers.back(), static_cast<std::int64_t>(row.events));

        // The departures, one note each; and the file's own facts.
        const Expected& expected = expected_for(row.file);
        ASSERT_EQ(data.input_notes.size(), expected.notes.size())
            << testing::PrintToString(data.input_notes);
        for (std::size_t k = 0; k < expected.notes.size(); ++k) {
            EXPECT_NE(data.input_notes[k].find(expected.notes[k]), std::string::npos)
                << data.input_notes[k];
        }
        ASSERT_TRUE(data.fcs.has_value());
        EXPECT_EQ(data.fcs->version, row.version);
        EXPECT_TRUE(data.fcs->compensation_off);
        EXPECT_EQ(data.fcs->spillover_keyword, row.spillover == "-" ? "" : row.spillover);

        // Compensation: files without a matrix read the same; the faulty
        // matrices are reported, naming their keyword.
        const std::string report = failure_of(path, patterns);
        if (*expected.compensation_report == '\0') {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_NE(report.find(expected.compensation_report), std::string::npos) << report;
            EXPECT_NE(report.find("; --no-compensation reads the file uncompensated"),
                      std::string::npos)
                << report;
        }
    }
}

TEST(FcsRealFilesTest, CompensatedWithTheFilesOwnMatrix) {
    // The SPILL of the Fortessa file: four parameters, row i the share of
    // parameter i's dye that each detector sees.
    const std::vector<std::string> listed = {"FITC-A", "PerCP-Cy5-5-A", "AmCyan-A",
                                             "PE-Texas Red-A"};
    const double spill[4][4] = {{1, 0, 0.15999999430400005, 0},
                                {0, 1, 0, 0},
                                {0.015000003206999964, 0, 1, 0},
                                {0.0030000039808999713, 0, 0.014999998701599989, 1}};
    for (const char* file :
         {"fcsparser/fortessa_fcs30_float_spill.fcs", "fcsparser/large_offsets.fcs"}) {
        SCOPED_TRACE(file);
        std::vector<std::string> patterns;
        for (const std::string& name : listed) patterns.push_back(exact_pattern(name));
        patterns.push_back("^FSC-A$");
        const std::string path = data_dir + file;
        const EventData raw = read_fcs_file(path, patterns, Compensation::none);
        const EventData compensated = read_fcs_file(path, patterns, Compensation::apply);
        ASSERT_EQ(compensated.table.num_events, 11585u);
        for (std::size_t i = 0; i < compensated.table.num_events; i += 1000) {
            // The compensated row times the spillover matrix is the observed row.
            for (std::size_t j = 0; j < 4; ++j) {
                double observed = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    observed += compensated.table.params[k].doubles[i] * spill[k][j];
                }
                const double stored = raw.table.params[j].doubles[i];
                EXPECT_NEAR(observed, stored, 1e-9 * (1 + std::fabs(stored))) << i << ", " << j;
            }
            // A parameter that the matrix does not list keeps its value.
            EXPECT_EQ(compensated.table.params[4].doubles[i], raw.table.params[4].doubles[i]);
        }
        // AmCyan-A takes the FITC-A spillover out: its first event's value falls.
        EXPECT_LT(compensated.table.params[2].doubles[0], raw.table.params[2].doubles[0]);
    }
}

TEST(FcsRealFilesTest, NotAnFcsFileIsToldSo) {
    // Named as an FCS file, it is neither that nor a CSV: the report says both.
    std::ostringstream out;
    const std::string path = data_dir + "fcsparser/corrupted.fcs";
    try {
        read_data(path, {"A"}, out);
        ADD_FAILURE() << "read without a report";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  path +
                      ": not a valid FCS file: it begins with 'oi21j0', not with its version "
                      "(such as FCS3.1); nor is it an events CSV (no column is named "
                      "EventNumberDP)");
    }
}

}  // namespace
