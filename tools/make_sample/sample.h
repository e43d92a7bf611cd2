// Seeded, realistic cell-cycle samples in the host's export form, for the
// bundled example, the tests' larger fixtures and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct SampleOptions {
    std::size_t events = 10000;
    std::uint64_t seed = 1;
    bool mitosis_marker = true;     // write the pH3 channels (high for part of G2/M)
    std::size_t extra_columns = 0;  // unused channels appended, to reach a host export's width
};

// The channels a sample carries: the roles the classifier is pointed at.
inline constexpr const char* sample_dna_channel = "DAPI-A";
inline constexpr const char* sample_s_marker_channel = "EdU-A";
inline constexpr const char* sample_mitosis_channel = "pH3-A";

// Writes the sample as CSV to `csv`. When `truth` is given, it receives the
// phase each event was drawn from: "G1", "S", "G2" or "M".
void write_sample(std::ostream& csv, const SampleOptions& options,
                  std::vector<std::string>* truth = nullptr);
