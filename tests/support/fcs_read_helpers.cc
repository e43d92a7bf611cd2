#include "fcs_read_helpers.h"

#include <gtest/gtest.h>

#include "run_failure.h"
#include "test_support.h"

namespace testing_support {

EventData read_sets(const std::vector<FcsDataSet>& sets, const std::vector<std::string>& patterns,
                    Compensation compensation, std::size_t chunk_bytes) {
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_fcs_file(path, sets);
    return read_fcs_file(path, patterns, compensation, chunk_bytes);
}

std::string failure_of_bytes(const std::string& bytes, const std::vector<std::string>& patterns,
                             Compensation compensation) {
    TempDir dir;
    const std::string path = dir.file("data.fcs");
    write_file(path, bytes);
    try {
        read_fcs_file(path, patterns, compensation);
    } catch (const RunFailure& failure) {
        std::string message = failure.what();
        for (std::size_t at; (at = message.find(path)) != std::string::npos;) {
            message.replace(at, path.size(), "data.fcs");
        }
        return message;
    }
    return "";
}

std::string failure_of(const FcsDataSet& set, const std::vector<std::string>& patterns,
                       Compensation compensation) {
    return failure_of_bytes(fcs_bytes({set}), patterns, compensation);
}

std::vector<double> values_of(const Column& column) {
    if (column.type == ColumnType::floating) return column.doubles;
    std::vector<double> values;
    for (std::int64_t v : column.integers) values.push_back(static_cast<double>(v));
    return values;
}

std::vector<double> column_of(const FcsEvents& events, std::size_t param) {
    std::vector<double> values;
    for (const auto& event : events) values.push_back(event[param]);
    return values;
}

FcsChannel channel(const std::string& name, unsigned bits, const std::string& range) {
    FcsChannel c;
    c.name = name;
    c.bits = bits;
    c.range = range;
    return c;
}

FcsDataSet three_channels(const FcsEvents& events) {
    return fcs_list_mode('I', false, {channel("A", 16), channel("B", 16), channel("C", 16)},
                         events);
}

std::uint64_t next_bits(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void expect_fault_reports(const std::vector<FcsFaultCase>& cases) {
    for (const FcsFaultCase& c : cases) {
        FcsDataSet set = three_channels();
        c.change(set);
        const std::string report = failure_of(set);
        EXPECT_NE(report.find(c.report), std::string::npos) << c.label << ": " << report;
        EXPECT_EQ(report.rfind("data.fcs: ", 0), 0u) << c.label << ": " << report;
    }
}

}  // namespace testing_support
