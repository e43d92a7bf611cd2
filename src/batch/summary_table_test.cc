#include "batch/summary_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "base/version.h"
#include "report/report_warnings.h"
#include "table_fixture.h"
#include "test_support.h"

namespace {

using testing_support::add_events;
using testing_support::classified_table;
using testing_support::ClassifiedEvent;
using testing_support::cluster_events;
using testing_support::lines_of;

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

SampleOutcome outcome_of(const FeatureTable& table, double seconds) {
    SampleOutcome outcome;
    outcome.ok = true;
    outcome.stats = sample_statistics(table);
    for (const ReportWarning& w : report_warnings(*outcome.stats))
        outcome.warnings.emplace_back(w.code);
    outcome.seconds = seconds;
    return outcome;
}

// G1 (DNA 98 to 102, mean 100, SD sqrt(2)), S, G2 (DNA 200) and two outliers.
FeatureTable cycling_sample() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events({100, 102, 98, 101, 99, 100}, {10}, 0, Phase::g1));
    add_events(events, cluster_events({150, 151, 149}, {900}, 1, Phase::s));
    add_events(events, cluster_events({200, 200, 200, 200}, {10}, 2, Phase::g2));
    add_events(events, cluster_events({300, 20}, {5}, -1, Phase::outliers));
    return classified_table({"DNA", "EdU"}, events);
}

// S split into early and late, and a cluster that no rule named; no outliers.
FeatureTable split_sample() {
    std::vector<ClassifiedEvent> events;
    add_events(events, cluster_events({100, 100}, {10}, 0, Phase::g1));
    add_events(events, cluster_events({120, 121, 122}, {900}, 1, Phase::s_early));
    add_events(events, cluster_events({180, 181, 182}, {900}, 2, Phase::s_late));
    add_events(events, cluster_events({400, 401}, {10}, 3, std::nullopt));
    return classified_table({"DNA", "EdU"}, events);
}

TEST(SummaryTableTest, RowsInInputOrderWithTheColumnsOfEveryPhaseFound) {
    const std::vector<SampleInput> samples = {
        {"p_A1", "plate/p_A1.csv"}, {"p_A2", "plate/p_A2.fcs"}, {"p\tA3", "plate/p\tA3.csv"}};
    SampleOutcome failed;
    failed.failure = "line 3\tfield 2:\nno number";
    failed.seconds = 0.0125;
    std::vector<SampleOutcome> outcomes = {outcome_of(cycling_sample(), 1.5), failed,
                                           outcome_of(split_sample(), 2.0)};
    outcomes[0].model = ModelFractions{51.25, 33.5, 15.25};
    outcomes[0].doubtful = {PhaseFamily::g1, PhaseFamily::m};
    outcomes[0].notes = {"g1-cv-high", "other-note"};
    const std::vector<std::string> lines = lines_of(summary_tsv(samples, outcomes));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(
        lines[0],
        "sample\tfile\tstatus\terror\tevents\tclusterable_events\tmin_cluster_size\tclusters\t"
        "G1_events\tG1_percent\tS_events\tS_percent\tS-early_events\tS-early_percent\t"
        "S-late_events\tS-late_percent\tG2_events\tG2_percent\tUnnamed_events\t"
        "Unnamed_percent\tOutliers_events\tg1_dna_cv\tg2_g1_ratio\ts_fraction\tg2m_fraction\t"
        "outliers_percent\tmodel_g1_percent\tmodel_s_percent\tmodel_g2m_percent\twarnings\t"
        "doubtful_phases\tnotes\tversion\tselected_params\trun_id\tseconds");
    const std::vector<std::string> header = fields_of(lines[0]);
    auto cell = [&](std::size_t row, const std::string& column) {
        const std::vector<std::string> fields = fields_of(lines[row]);
        EXPECT_EQ(fields.size(), header.size()) << "row " << row;
        for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) {
            if (header[k] == column) return fields[k];
        }
        ADD_FAILURE() << "no column " << column;
        return std::string();
    };

    // 15 events, 13 of them classified.
    EXPECT_EQ(cell(1, "sample"), "p_A1");
    EXPECT_EQ(cell(1, "status"), "ok");
    EXPECT_EQ(cell(1, "error"), "");
    EXPECT_EQ(cell(1, "events"), "15");
    EXPECT_EQ(cell(1, "clusterable_events"), "15");
    EXPECT_EQ(cell(1, "min_cluster_size"), "5");  // floor(sqrt(15 x 2))
    EXPECT_EQ(cell(1, "clusters"), "3");
    EXPECT_EQ(cell(1, "G1_events"), "6");
    EXPECT_EQ(cell(1, "G1_percent"), "46.154");  // 6 / 13
    EXPECT_EQ(cell(1, "S_percent"), "23.077");
    EXPECT_EQ(cell(1, "S-early_events"), "0");
    EXPECT_EQ(cell(1, "S-early_percent"), "0.000");
    EXPECT_EQ(cell(1, "Outliers_events"), "2");
    EXPECT_EQ(cell(1, "g1_dna_cv"), "1.414");     // sqrt(2) / 100
    EXPECT_EQ(cell(1, "g2_g1_ratio"), "2.0000");  // 200 / 100
    EXPECT_EQ(cell(1, "s_fraction"), "23.077");
    EXPECT_EQ(cell(1, "g2m_fraction"), "30.769");      // 4 / 13
    EXPECT_EQ(cell(1, "outliers_percent"), "13.333");  // 2 / 15
    EXPECT_EQ(cell(1, "model_g1_percent"), "51.250");
    EXPECT_EQ(cell(1, "model_s_percent"), "33.500");
    EXPECT_EQ(cell(1, "model_g2m_percent"), "15.250");
    EXPECT_EQ(cell(1, "doubtful_phases"), "G1,M");
    EXPECT_EQ(cell(1, "notes"), "g1-cv-high,other-note");
    EXPECT_EQ(cell(1, "seconds"), "1.500");

    // A failed sample: its report on one line, no numbers but its time.
    EXPECT_EQ(cell(2, "status"), "failed");
    EXPECT_EQ(cell(2, "file"), "plate/p_A2.fcs");
    EXPECT_EQ(cell(2, "error"), "line 3\\tfield 2:\\nno number");
    for (const char* column : {"events", "clusters", "G1_events", "g1_dna_cv", "model_g1_percent",
                               "warnings", "doubtful_phases", "notes"}) {
        EXPECT_EQ(cell(2, column), "") << column;
    }
    EXPECT_EQ(cell(2, "seconds"), "0.013");

    // No outliers; S in two parts; an unnamed cluster; no G2.
    EXPECT_EQ(cell(3, "sample"), "p\\tA3");
    EXPECT_EQ(cell(3, "S_events"), "0");
    EXPECT_EQ(cell(3, "S-early_percent"), "30.000");
    EXPECT_EQ(cell(3, "Unnamed_events"), "2");
    EXPECT_EQ(cell(3, "Outliers_events"), "0");
    EXPECT_EQ(cell(3, "g2_g1_ratio"), "");
    EXPECT_EQ(cell(3, "s_fraction"), "60.000");
    EXPECT_EQ(cell(3, "g2m_fraction"), "0.000");
    EXPECT_EQ(cell(3, "outliers_percent"), "0.000");
    EXPECT_NE(cell(3, "warnings").find("unnamed-cluster"), std::string::npos)
        << cell(3, "warnings");
    EXPECT_EQ(cell(3, "model_s_percent"), "");  // no model given
}

// The analysis options' columns stand after the fixed ones, each only when
// its option was given: the choice, and per sample the doublets it excluded.
TEST(SummaryTableTest, AnalysisOptionsHaveColumnsOnlyWhenGiven) {
    FeatureTable gated = cycling_sample();
    DoubletGate gate;
    gate.pulse.name = "DAPI-H";
    gate.doublets = 3;
    gated.doublet_gate = gate;
    SampleOutcome failed;
    failed.failure = "gone";
    const std::vector<SampleInput> samples = {{"a", "a.csv"}, {"b", "b.csv"}};
    const std::vector<SampleOutcome> outcomes = {outcome_of(gated, 1.0), failed};

    SharedOptions options;
    options.min_cluster_size = 4;
    options.transforms[Role::s_marker] = arcsinh_transform(150);
    options.doublets = "DAPI-H";
    const std::vector<std::string> lines = lines_of(summary_tsv(samples, outcomes, options));
    const std::vector<std::string> header = fields_of(lines[0]);
    const std::vector<std::string> row = fields_of(lines[1]);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(std::vector<std::string>(header.begin() + 7, header.begin() + 14),
              (std::vector<std::string>{"clusters", "min_cluster_size_option", "asinh_cofactor",
                                        "doublets_pattern", "doublet_column", "doublets",
                                        "doublets_percent"}));
    EXPECT_EQ(std::vector<std::string>(row.begin() + 8, row.begin() + 14),
              (std::vector<std::string>{"4", "150", "DAPI-H", "DAPI-H", "3", "20.000"}));
    EXPECT_EQ(fields_of(lines[2]).size(), header.size());
    EXPECT_EQ(fields_of(lines[2])[8], "");

    SharedOptions one;
    one.transforms[Role::s_marker] = arcsinh_transform(0.5);
    const std::vector<std::string> asinh_only =
        fields_of(lines_of(summary_tsv(samples, outcomes, one))[0]);
    EXPECT_EQ(asinh_only[8], "asinh_cofactor");
    EXPECT_EQ(asinh_only[9], "G1_events");
    EXPECT_EQ(lines_of(summary_tsv(samples, outcomes))[0],
              lines_of(summary_tsv(samples, outcomes, SharedOptions{}))[0]);
    EXPECT_EQ(fields_of(lines_of(summary_tsv(samples, outcomes))[0])[8], "G1_events");
}

TEST(SummaryTableTest, OnlyFailuresGiveOnlyTheFixedColumns) {
    SampleOutcome failed;
    failed.failure = "gone";
    const std::vector<std::string> lines = lines_of(summary_tsv({{"x", "x.csv"}}, {failed}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fields_of(lines[0]).size(), 23u);
    EXPECT_EQ(lines[1], "x\tx.csv\tfailed\tgone" + std::string(16, '\t') +
                            std::string(program_version()) + "\t\t\t0.000");
}

// Every row, a failed sample's too, says what made it: the program's
// version, the name patterns as --selectedParams takes them and the run ID,
// so that a row joined with other plates' or read alone keeps them.
TEST(SummaryTableTest, EveryRowCarriesTheVersionAndTheParametersUsed) {
    SampleOutcome failed;
    failed.failure = "gone";
    const std::vector<SampleInput> samples = {{"a", "a.csv"}, {"b", "b.csv"}};
    const std::vector<SampleOutcome> outcomes = {outcome_of(cycling_sample(), 1.0), failed};
    SharedOptions options;
    options.selected_features = std::vector<std::string>{"DAPI-A", "EdU\tA", "pH3.*"};
    options.run_id = "run 7";
    const std::vector<std::string> lines = lines_of(summary_tsv(samples, outcomes, options));
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> header = fields_of(lines[0]);
    ASSERT_GE(header.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(header.end() - 4, header.end()),
              (std::vector<std::string>{"version", "selected_params", "run_id", "seconds"}));
    for (std::size_t row = 1; row < lines.size(); ++row) {
        SCOPED_TRACE(row);
        const std::vector<std::string> fields = fields_of(lines[row]);
        ASSERT_EQ(fields.size(), header.size());
        EXPECT_EQ(std::vector<std::string>(fields.end() - 4, fields.end() - 1),
                  (std::vector<std::string>{std::string(program_version()),
                                            "[DAPI-A, EdU\\tA, pH3.*]", "run 7"}));
    }
}

// What a reader of summary.tsv does with a cell: every escape undone. Any
// backslash not starting one of the escapes is a fault of the writer.
std::string undo_cell_escapes(const std::string& cell) {
    std::string text;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\\') {
            text += cell[i];
            continue;
        }
        EXPECT_LT(i + 1, cell.size()) << "a lone backslash at the end";
        if (i + 1 >= cell.size()) break;
        const char kind = cell[++i];
        if (kind == 'x') {
            EXPECT_LT(i + 2, cell.size());
            if (i + 2 >= cell.size()) break;
            text += static_cast<char>(std::stoi(cell.substr(i + 1, 2), nullptr, 16));
            i += 2;
            continue;
        }
        switch (kind) {
            case '\\': text += '\\'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case '0': text += '\0'; break;
            default: ADD_FAILURE() << "unknown escape \\" << kind << " in " << cell;
        }
    }
    return text;
}

bool valid_utf8_without_controls(const std::string& cell) {
    const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
    const auto* const end = p + cell.size();
    while (p < end) {
        if (*p < 0x20 || *p == 0x7F) return false;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = utf8_sequence_length(p, end);
        if (n <= 0) return false;
        p += n;
    }
    return true;
}

TEST(SummaryTableTest, CellsEscapeTheBackslashControlsAndInvalidUtf8) {
    struct Case {
        std::string text;
        std::string cell;
    };
    const std::vector<Case> cases = {
        {"plain_A01", "plain_A01"},
        {"a\\nb", "a\\\\nb"},  // a backslash and an n, not a line break
        {"a\nb", "a\\nb"},
        {"tab\tcr\rnul" + std::string(1, '\0'), "tab\\tcr\\rnul\\0"},
        {"bell\x07"
         "del\x7f",
         "bell\\x07del\\x7f"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"latin1 caf\xE9", "latin1 caf\\xe9"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
        {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
        {"\\x41 stays text", "\\\\x41 stays text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tsv_cell(c.text), c.cell) << c.text;
        EXPECT_EQ(undo_cell_escapes(tsv_cell(c.text)), c.text) << c.text;
    }
}

// Any bytes at all come back exactly from their cell, and the cell is valid
// UTF-8 without a control character (so without a tab or line break).
TEST(SummaryTableTest, CellEscapesAreUndoneExactlyForAnyBytes) {
    std::mt19937 random(20);
    const std::string alphabet =
        "ab\\nx0\t\n\r\x7f\x80\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\xED\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            text += random() % 8 == 0 ? static_cast<char>(random() % 256)
                                      : alphabet[random() % alphabet.size()];
        }
        const std::string cell = tsv_cell(text);
        ASSERT_TRUE(valid_utf8_without_controls(cell)) << cell;
        ASSERT_EQ(undo_cell_escapes(cell), text) << cell;
    }
}

// Sample names and paths are written through the escapes in the table.
TEST(SummaryTableTest, NamesThatAreNotUtf8AreEscapedInTheTable) {
    SampleOutcome failed;
    failed.failure = "no file";
    const std::vector<std::string> lines =
        lines_of(summary_tsv({{"w\xE9ll\\n", "in/w\xE9ll\\n.csv"}}, {failed}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fields_of(lines[1])[0], "w\\xe9ll\\\\n");
    EXPECT_EQ(fields_of(lines[1])[1], "in/w\\xe9ll\\\\n.csv");
}

}  // namespace
