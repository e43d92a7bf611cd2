// Seeded, realistic cell-cycle samples in the host's export form, for the
// bundled example, the tests' larger fixtures and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the measured values look like. Every shape draws the same cell-cycle
// phases; all but `realistic` then bend the values into a form that real
// instruments also produce and that stresses the clustering:
//   identical      every event carries the first event's values
//   saturated_5    that share of the events sits at the detector's maximum in
//   saturated_20   every measured channel (a clog or an overrange burst)
//   saturated_50
//   levels_256     integer channels of 256 levels: scatter and DNA linear,
//                  the fluorescence markers on a log scale (an 8-bit export)
//   cauchy         heavy-tailed (Cauchy) noise on every measured channel
//   standard_cauchy  standard Cauchy values in the space the classifier
//                  clusters: every measured channel a standard Cauchy draw,
//                  but the S marker (EdU-A), which the classifier takes the
//                  logarithm of, the exponential of one (draws beyond 700
//                  drawn again, so that it stays finite); no phases remain,
//                  and the values are written to their shortest exact text
enum class SampleShape {
    realistic, identical, saturated_5, saturated_20, saturated_50, levels_256, cauchy, standard_cauchy
};

// The shapes' names as the generator's --shape option takes them, in the
// order of the enumeration.
inline constexpr const char* sample_shape_names[] = {
    "realistic", "identical", "saturated-5", "saturated-20", "saturated-50", "levels-256", "cauchy",
    "standard-cauchy"};

// The shape of a name, or nothing for an unknown one.
std::optional<SampleShape> sample_shape_named(std::string_view name);

// The largest value the detector reports: an 18-bit channel.
inline constexpr double sample_detector_maximum = 262143.0;

struct SampleOptions {
    std::size_t events = 10000;
    std::uint64_t seed = 1;
    bool mitosis_marker = true;     // write the pH3 channels (high for part of G2/M)
    std::size_t extra_columns = 0;  // unused channels appended, to reach a host export's width
    SampleShape shape = SampleShape::realistic;
    // The DNA stain's spread: the SD of each cell's DNA value over its mean
    // (the CV of the G1 and G2/M peaks).
    double dna_cv = 0.04;
    // How many cells each phase draws, in proportion (each share over their
    // sum): by default those of an asynchronously growing culture.
    double g1_share = 52.0;
    double s_share = 32.0;
    double g2_share = 13.0;
    double m_share = 3.0;
    // The DNA content of S-phase cells, in G1 units: uniform from s_dna_start
    // to s_dna_start + s_dna_span (by default 1.05 to 1.95, clear of both
    // peaks' means; 1 and 1 make S reach from the G1 to the G2 content).
    double s_dna_start = 1.05;
    double s_dna_span = 0.9;
};

// What is wrong with the options' DNA CV, phase mix or S-phase DNA, or
// nothing: the CV must lie in [0, 1), the shares must not be negative and
// must not all be 0, the S-phase DNA must lie within 1 to 2 G1 units.
std::optional<std::string> sample_options_problem(const SampleOptions& options);

// The channels a sample carries: the roles the classifier is pointed at.
inline constexpr const char* sample_dna_channel = "DAPI-A";
inline constexpr const char* sample_s_marker_channel = "EdU-A";
inline constexpr const char* sample_mitosis_channel = "pH3-A";

// Writes the sample as CSV to `csv`. When `truth` is given, it receives the
// phase each event was drawn from: "G1", "S", "G2" or "M".
void write_sample(std::ostream& csv, const SampleOptions& options,
                  std::vector<std::string>* truth = nullptr);
