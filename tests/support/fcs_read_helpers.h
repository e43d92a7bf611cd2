// What the FCS reader's tests share: reading data sets made by the test-side
// writer, the failure report of a file at fault, a column's values, and the
// small data sets that most cases start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/fcs/fcs_reader.h"
#include "fcs_writer.h"

namespace testing_support {

using FcsEvents = std::vector<std::vector<double>>;

// Writes `sets` as one file and reads it with `patterns`.
EventData read_sets(const std::vector<FcsDataSet>& sets, const std::vector<std::string>& patterns,
                    Compensation compensation = Compensation::apply,
                    std::size_t chunk_bytes = 1 << 20);

// The report for `bytes` as a file, its folder left out (the file is
// "data.fcs"); "" when it reads.
std::string failure_of_bytes(const std::string& bytes, const std::vector<std::string>& patterns,
                             Compensation compensation = Compensation::apply);

// The same for one data set.
std::string failure_of(const FcsDataSet& set, const std::vector<std::string>& patterns = {"A"},
                       Compensation compensation = Compensation::apply);

// A column's values as doubles, whatever its type.
std::vector<double> values_of(const Column& column);

// Each event's value of `param`, in order.
std::vector<double> column_of(const FcsEvents& events, std::size_t param);

// A channel of `bits` bits and $PnR `range`.
FcsChannel channel(const std::string& name, unsigned bits, const std::string& range = "1024");

// Three integer channels of 16 bits, A, B and C, with `events`.
FcsDataSet three_channels(const FcsEvents& events = {{1, 2, 3}, {4, 5, 6}});

// splitmix64: the same pseudo-random stored values on every platform.
std::uint64_t next_bits(std::uint64_t& state);

// A file at fault and part of the report it must give.
struct FcsFaultCase {
    const char* label;
    void (*change)(FcsDataSet&);
    const char* report;
};

// Each case applied to three_channels(): its report holds the case's text
// and begins with the file's name.
void expect_fault_reports(const std::vector<FcsFaultCase>& cases);

}  // namespace testing_support
