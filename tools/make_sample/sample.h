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
    realistic,
    identical,
    saturated_5,
    saturated_20,
    saturated_50,
    levels_256,
    cauchy,
    standard_cauchy
};

// The shapes' names as the generator's --shape option takes them, in the
// order of the enumeration.
inline constexpr const char* sample_shape_names[] = {
    "realistic",    "identical",  "saturated-5", "saturated-20",
    "saturated-50", "levels-256", "cauchy",      "standard-cauchy"};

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
    // Doublets: this share of the events (0 to 1) are two cells of phases
    // drawn each on its own that pass the laser together; their areas,
    // markers and scatter add, and the DNA height is that of their joint
    // pulse, so that a doublet's area-to-height ratio and width lie above a
    // single cell's unless the two passed side by side. Given at all (0 too),
    // the DNA width follows the pulse (area over height) for every event, and
    // the draws differ from a sample without it. Absent: the width is drawn
    // on its own, as in the bundled example.
    std::optional<double> doublet_share = std::nullopt;
    // Events as a mass cytometer gives them: DNA as iridium counts (Ir191,
    // Ir193), the S marker as IdU counts (I127), exactly 0 for about 30% of
    // the events, the mitosis marker as counts (Eu153), every count spread
    // over the unit below it as such instruments write them, and the event's
    // length in pushes (Event_length). The shape must be realistic.
    bool mass_cytometry = false;
};

// What is wrong with the options' DNA CV, phase mix, S-phase DNA, doublet
// share or mass-cytometry shape, or nothing: the CV must lie in [0, 1), the
// shares must not be negative and must not all be 0, the S-phase DNA must lie
// within 1 to 2 G1 units, the doublet share within 0 to 1, and a
// mass-cytometry sample must be realistic.
std::optional<std::string> sample_options_problem(const SampleOptions& options);

// The channels a sample carries: the roles the classifier is pointed at.
inline constexpr const char* sample_dna_channel = "DAPI-A";
inline constexpr const char* sample_s_marker_channel = "EdU-A";
inline constexpr const char* sample_mitosis_channel = "pH3-A";

// The channels of a mass-cytometry sample.
inline constexpr const char* mass_dna_channel = "Ir191";
inline constexpr const char* mass_s_marker_channel = "I127";
inline constexpr const char* mass_mitosis_channel = "Eu153";
inline constexpr const char* mass_length_channel = "Event_length";

// Writes the sample as CSV to `csv`. When `truth` is given, it receives the
// phase each event was drawn from: "G1", "S", "G2" or "M", or "Doublet".
void write_sample(std::ostream& csv, const SampleOptions& options,
                  std::vector<std::string>* truth = nullptr);
