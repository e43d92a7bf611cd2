// The detector's top of each parameter, as the reader hands it on for the
// report's saturation check: the value that a stored $PnR - 1 reads as, for
// integer data kept without compensation; nothing for float data, for a
// compensated parameter and for CSV input.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"
#include "data/fcs/fcs_reader.h"
#include "fcs_writer.h"
#include "test_support.h"

namespace {

using testing_support::fcs_list_mode;
using testing_support::FcsChannel;
using testing_support::FcsDataSet;
using testing_support::TempDir;
using testing_support::write_fcs_file;
using testing_support::write_file;

FcsChannel channel(const std::string& name, unsigned bits, const std::string& range,
                   const std::string& amplification = "0,0", const std::string& gain = "") {
    FcsChannel c;
    c.name = name;
    c.bits = bits;
    c.range = range;
    c.amplification = amplification;
    c.gain = gain;
    return c;
}

std::vector<std::optional<double>> tops_of(const FcsDataSet& set,
                                           const std::vector<std::string>& patterns,
                                           Compensation compensation = Compensation::apply) {
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_fcs_file(path, {set});
    const EventData data = read_fcs_file(path, patterns, compensation);
    std::vector<std::optional<double>> tops;
    for (const Column& column : data.table.params) tops.push_back(column.range_top);
    return tops;
}

TEST(FcsRangeTopTest, TheValueOfTheTopChannelForIntegerData) {
    // A linear 18-bit channel, one of range 1000 in 16 bits, a gain, four
    // decades over 1024 channels, and a range beyond the stored width.
    const FcsDataSet set = fcs_list_mode(
        'I', false,
        {channel("A", 32, "262144"), channel("B", 16, "1000"), channel("C", 16, "1024", "0,0", "2"),
         channel("D", 16, "1024", "4,1"), channel("E", 8, "100000")},
        {{262143, 999, 1023, 1023, 255}, {5, 1, 2, 3, 4}});
    const std::vector<std::optional<double>> tops = tops_of(set, {"A", "B", "C", "D", "E"});
    ASSERT_EQ(tops.size(), 5u);
    EXPECT_EQ(tops[0], 262143.0);
    EXPECT_EQ(tops[1], 999.0);
    EXPECT_EQ(tops[2], 511.5);
    ASSERT_TRUE(tops[3]);
    EXPECT_NEAR(*tops[3], std::pow(10.0, 4.0 * 1023.0 / 1024.0), 1e-9);
    EXPECT_EQ(tops[4], 255.0);  // the largest value the 8 bits hold
}

TEST(FcsRangeTopTest, NoneForFloatDataCompensatedParametersAndCsv) {
    const FcsDataSet floats =
        fcs_list_mode('F', false, {channel("A", 32, "262144")}, {{262143.0}, {5.0}});
    EXPECT_EQ(tops_of(floats, {"A"}), (std::vector<std::optional<double>>{std::nullopt}));

    FcsDataSet compensated = fcs_list_mode(
        'I', false, {channel("A", 16, "1024"), channel("B", 16, "1024")}, {{1023, 1}, {2, 3}});
    compensated.keywords.emplace_back("$SPILLOVER", "1,A,1");
    EXPECT_EQ(tops_of(compensated, {"A", "B"}),
              (std::vector<std::optional<double>>{std::nullopt, 1023.0}));
    // Read as stored, the matrix's parameter keeps its top.
    EXPECT_EQ(tops_of(compensated, {"A", "B"}, Compensation::none),
              (std::vector<std::optional<double>>{1023.0, 1023.0}));

    TempDir dir;
    write_file(dir.file("events.csv"), "EventNumberDP,A\n1,1023\n2,5\n");
    const EventData csv = read_events_file(dir.file("events.csv"), {"A"}, ReadLayout{});
    EXPECT_FALSE(csv.table.params[0].range_top);
}

}  // namespace
