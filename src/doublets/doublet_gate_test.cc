#include "doublets/doublet_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/read_data.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"
#include "sample.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

Column floating(std::string name, std::vector<double> values) {
    Column c;
    c.name = std::move(name);
    c.type = ColumnType::floating;
    c.doubles = std::move(values);
    return c;
}

// A generated sample's DNA area, its height and width columns and which
// events were drawn as doublets.
struct GeneratedPulses {
    EventData data;  // DAPI-A, DAPI-H, DAPI-W
    std::vector<bool> doublet;
    std::size_t doublets = 0;
};

GeneratedPulses generated(std::size_t events, double share, std::uint64_t seed) {
    TempDir dir;
    const std::string path = dir.file("sample.csv");
    SampleOptions options;
    options.events = events;
    options.seed = seed;
    options.doublet_share = share;
    std::vector<std::string> truth;
    {
        std::ofstream csv(path, std::ios::binary);
        write_sample(csv, options, &truth);
    }
    GeneratedPulses g;
    std::ostringstream sink;
    g.data = read_data(path, {"^DAPI-A$", "^DAPI-H$", "^DAPI-W$"}, sink);
    for (const std::string& t : truth) {
        g.doublet.push_back(t == "Doublet");
        g.doublets += t == "Doublet" ? 1 : 0;
    }
    return g;
}

// The share of a generated sample's doublets that the gate excludes, and of
// its singlets: on area over height and on width, for every doublet share
// from 5 to 15%, at least 90% of the doublets and at most 1% of the singlets
// (the benchmark's figures are far better; this leaves room for other seeds).
TEST(DoubletGateTest, ExcludesTheDoubletsOfAGeneratedSampleAndKeepsItsSinglets) {
    for (double share : {0.05, 0.15}) {
        const GeneratedPulses g = generated(20000, share, 3);
        for (std::size_t column : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << "share " << share << ", column " << column);
            std::vector<std::uint8_t> flags;
            const DoubletGate gate =
                doublet_gate(g.data.table.params[0], g.data.table.params[column],
                             column == 1 ? PulseMeasure::height : PulseMeasure::width, flags);
            std::size_t caught = 0, lost = 0, marked = 0;
            for (std::size_t i = 0; i < flags.size(); ++i) {
                marked += flags[i];
                (g.doublet[i] ? caught : lost) += flags[i];
            }
            EXPECT_EQ(gate.judged, 20000u);
            EXPECT_EQ(gate.doublets, marked);
            EXPECT_GE(static_cast<double>(caught), 0.9 * static_cast<double>(g.doublets));
            EXPECT_LE(static_cast<double>(lost), 0.01 * static_cast<double>(20000 - g.doublets));
            // The singlets' spread is what the generator gives them (2.5% from
            // cell to cell, 1% for the reading), well above the floor.
            EXPECT_NEAR(gate.spread, 0.03, 0.01);
            EXPECT_NEAR(gate.limit, gate.median + doublet_limit_spreads * gate.spread, 1e-12);
        }
    }
}

// The ratio of every event is its own; the selections run over them in
// event order: the same gate and flags on every thread count, on a sample
// large enough for the ratios to be computed side by side.
TEST(DoubletGateTest, SameGateOnEveryThreadCount) {
    const GeneratedPulses g = generated(200000, 0.1, 8);
    std::vector<std::uint8_t> one_flags;
    const DoubletGate one = with_thread_limit(1, [&] {
        return doublet_gate(g.data.table.params[0], g.data.table.params[1], PulseMeasure::height,
                            one_flags);
    });
    for (std::size_t threads : {3u, 8u}) {
        std::vector<std::uint8_t> flags;
        const DoubletGate many = with_thread_limit(threads, [&] {
            return doublet_gate(g.data.table.params[0], g.data.table.params[1],
                                PulseMeasure::height, flags);
        });
        EXPECT_EQ(flags, one_flags) << threads;
        EXPECT_EQ(many.median, one.median);
        EXPECT_EQ(many.spread, one.spread);
        EXPECT_EQ(many.limit, one.limit);
    }
}

// The rule on values worked out by hand: widths of 100 for most events, a
// tail of doublets at 200, events without a value kept; a column of few
// levels keeps the floor of the spread.
TEST(DoubletGateTest, TheRuleOnSmallColumns) {
    // Widths: 0.15866 of the events below 99, the median 100, three at 200.
    std::vector<double> width = {90,  95,  98,  100, 100, 100, 100,          101, 102,
                                 105, 110, 200, 200, 200, -1,  std::nan(""), 100};
    std::vector<double> area(width.size(), 1000.0);
    area[16] = 0.0;  // no area: not judged
    std::vector<std::uint8_t> flags;
    const DoubletGate gate =
        doublet_gate(floating("DNA-A", area), floating("DNA-W", width), PulseMeasure::width, flags);
    EXPECT_EQ(gate.judged, 14u);
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(flags, expected);
    EXPECT_EQ(gate.doublets, 3u);
    EXPECT_NEAR(gate.median, std::log(100.0), 1e-12);

    // Every width the same but the doublets': no spread, so the floor of 1%.
    std::vector<double> levels(100, 70.0);
    levels[7] = 140.0;
    levels[8] = 71.0;  // 1.4% above the median: within 4 spreads of 1%
    std::vector<std::uint8_t> level_flags;
    const DoubletGate floor = doublet_gate(floating("A", std::vector<double>(100, 5.0)),
                                           floating("W", levels), PulseMeasure::width, level_flags);
    EXPECT_EQ(floor.spread, doublet_min_spread);
    EXPECT_EQ(floor.doublets, 1u);
    EXPECT_EQ(level_flags[7], 1);
    EXPECT_EQ(level_flags[8], 0);

    // A height gate: the ratio is area over height, so a large area for its
    // height is a doublet, a large height is not.
    std::vector<double> h_area = {100, 101, 99, 100, 102, 98, 100, 200, 100};
    std::vector<double> height = {80, 80, 80, 81, 80, 79, 80, 80, 160};
    std::vector<std::uint8_t> h_flags;
    doublet_gate(floating("A", h_area), floating("H", height), PulseMeasure::height, h_flags);
    EXPECT_EQ(h_flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

// The step as the driver calls it: the pulse column, read after the selected
// parameters, leaves the table; a column it cannot judge by ends the run with
// a report naming the option, the pattern and the column.
TEST(DoubletGateTest, StepTakesThePulseColumnOutOrNamesWhyNot) {
    TempDir dir;
    const std::string path = dir.file("events.csv");
    write_file(path,
               "EventNumberDP,DAPI-A,EdU-A,DAPI-H,Time,Note,Zero-W\n"
               "1,100,5,82,0.1,a,0\n2,101,6,83,0.2,b,0\n3,200,7,84,0.3,c,0\n");
    auto read = [&](const std::string& pulse) {
        std::ostringstream sink;
        return read_data(path, {"DAPI-A", "EdU-A", pulse}, sink);
    };
    EventData data = read("DAPI-H");
    gate_doublets(data, "DAPI-H");
    EXPECT_EQ(data.table.params.size(), 2u);
    EXPECT_EQ(data.feature_names, (std::vector<std::string>{"DAPI-A", "EdU-A"}));
    ASSERT_TRUE(data.table.doublet_gate);
    EXPECT_EQ(data.table.doublet_gate->pulse.name, "DAPI-H");
    EXPECT_EQ(data.table.doublet_gate->measure, PulseMeasure::height);
    EXPECT_EQ(data.table.doublet, (std::vector<std::uint8_t>{0, 0, 1}));

    struct Case {
        const char* pattern;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"DAPI", "option --doublets 'DAPI': column \"DAPI-A\" is the DNA column itself"},
        {"Time", "option --doublets 'Time': column \"Time\" is named neither as a pulse height"},
        {"Note", "option --doublets 'Note': column \"Note\" holds text: \"a\" on line 2"},
        {"Zero",
         "option --doublets 'Zero': column \"Zero-W\": no event has a DNA value and a "
         "width above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EventData bad = read(c.pattern);
        try {
            gate_doublets(bad, c.pattern);
            ADD_FAILURE() << "no failure";
        } catch (const RunFailure& f) {
            EXPECT_EQ(std::string(f.what()).rfind(c.report, 0), 0u) << f.what();
        }
    }
}

}  // namespace
