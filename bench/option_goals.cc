// option_goals: measures the doublet gate and the arcsinh scale against the
// truth of generated samples, through the classifier's own steps.
//
//   option_goals [--events N] [--mass-events N,N,...] [--seeds S] OUT_DIR
//
// Doublets: for doublet shares of 5, 10 and 15% and seeds 1 to S (default 3),
// a flow sample of N events (default 100,000) with pulse-shaped DNA heights
// and widths, classified with --doublets DAPI-H and with --doublets DAPI-W:
// the share of the true doublets the gate excluded, the share of the singlets
// it excluded, and the G2 fraction of the classified events against the G2
// share of the singlets, with and without the gate; then the same shares for
// other limits than the run's (in spreads), from the gate alone.
// Mass cytometry: for each size (default 500, 2000 and 6000 events) and seed,
// a mass-cytometry sample classified with the S marker's logarithm and with
// --asinh 5: outliers, and each phase family's share of the classified events
// against the truth. Samples and result files go to OUT_DIR; the tables
// (Markdown) to standard output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/classify_sample.h"
#include "data/read_data.h"
#include "doublets/doublet_gate.h"
#include "doublets/pulse_measure.h"
#include "phase_family.h"
#include "run_failure.h"
#include "sample.h"

namespace {

// Ends the program with status 2, for a bad argument and also for a sample file that can't be
// written; a RunFailure from the classifier ends in status 1 instead.
[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr,
                 "option_goals: %s\nusage: option_goals [--events N] [--mass-events N,N,...] "
                 "[--seeds S] OUT_DIR\n",
                 problem.c_str());
    std::exit(2);
}

// Writes one generated sample and collects its truth, one label per event, either a family's name
// or "Doublet". score() later pairs these labels with the gate's flags by index, so the two must
// stay in event order. The path comes back so that the call can stand where the input path is
// needed.
std::string make_sample(const std::string& path, const SampleOptions& options,
                        std::vector<std::string>& truth) {
    std::ofstream csv(path, std::ios::binary | std::ios::trunc);
    write_sample(csv, options, &truth);
    // An open that failed leaves the stream in a failed state, so this one test covers both
    // opening and writing. The flush pushes out the buffered rows, so that a full disk shows here
    // and not as a short sample in the classifier.
    if (!csv.flush()) usage("cannot write " + path);
    return path;
}

// Runs the classifier's steps on one sample. Every call names the same two output paths in
// out_dir, so the tables are built from the returned EventData and not from those files.
EventData classify(const std::string& input, const std::string& out_dir,
                   const std::vector<std::string>& patterns, const SharedOptions& chosen) {
    RunSettings run;
    run.input_path = input;
    run.output_path = out_dir + "/results.csv";
    run.population_path = out_dir + "/populations.txt";
    // Replaces the shared options as a whole, so the fields set below must come after it or they
    // would be lost.
    run.shared = chosen;
    run.shared.selected_features = patterns;
    run.shared.run_id = std::string(1, '1');
    run.shared.derived_param = std::string("Vantile Population_1");
    // Takes what the classifier reports as text and drops it, which keeps standard output to the
    // Markdown tables.
    std::ostringstream sink;
    return classify_sample(run, sink);
}

// An empty whole gives 0 instead of a division by zero, so a sample without doublets scores 0%
// caught.
double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// An event without a phase belongs to no family. A family can cover several phases, so the phase
// is looked up in the family's list and not compared with a single value.
bool in_family(const std::optional<Phase>& phase, PhaseFamily family) {
    if (!phase) return false;
    for (Phase p : family_phases(family)) {
        if (p == *phase) return true;
    }
    return false;
}

// shares_of and truth_shares fill an entry for each family listed here, which the at() lookups in
// mass_tables rely on.
constexpr PhaseFamily families[] = {PhaseFamily::g1, PhaseFamily::s, PhaseFamily::g2,
                                    PhaseFamily::m};

// Each family's share of the classified events (in a cluster), and the
// outliers.
struct Shares {
    std::map<PhaseFamily, double> family;
    std::size_t outliers = 0;
    std::size_t classified = 0;
};

Shares shares_of(const FeatureTable& table) {
    Shares shares;
    std::map<PhaseFamily, std::size_t> counts;
    for (std::size_t i = 0; i < table.num_events; ++i) {
        const std::optional<Phase>& phase = table.phase[i];
        // Outliers leave the denominator: with 1000 events and 100 outliers the shares are taken
        // over the other 900, so 450 events in G1 make 50%.
        if (phase == Phase::outliers) {
            ++shares.outliers;
            continue;
        }
        ++shares.classified;
        for (PhaseFamily f : families) counts[f] += in_family(phase, f) ? 1 : 0;
    }
    for (PhaseFamily f : families) shares.family[f] = percent(counts[f], shares.classified);
    return shares;
}

// The truth's share of each family among the events that are not doublets.
std::map<PhaseFamily, double> truth_shares(const std::vector<std::string>& truth) {
    std::map<PhaseFamily, std::size_t> counts;
    std::size_t cells = 0;
    for (const std::string& t : truth) {
        // Doublets leave both the count and the whole: of 100 events with 10 doublets, 18 G2 cells
        // are 18 of 90, or 20%.
        if (t == "Doublet") continue;
        ++cells;
        // Labels are matched by text, so the sample's labels must be spelled as family_name spells
        // them. A label that matches no family would still count among the cells and lower every
        // share.
        for (PhaseFamily f : families) counts[f] += t == family_name(f) ? 1 : 0;
    }
    std::map<PhaseFamily, double> shares;
    for (PhaseFamily f : families) shares[f] = percent(counts[f], cells);
    return shares;
}

struct GateScore {
    double caught = 0.0;  // percent of the doublets excluded
    double lost = 0.0;    // percent of the singlets excluded
};

// Flags are added up as numbers, so each must be 0 or 1, and there must be at least one per truth
// label. With 50 doublets of which 46 are flagged, and 950 singlets of which 2 are flagged, the
// score is 92% caught and 0.21% lost.
GateScore score(const std::vector<std::uint8_t>& flags, const std::vector<std::string>& truth) {
    std::size_t doublets = 0, caught = 0, singlets = 0, lost = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        if (truth[i] == "Doublet") {
            ++doublets;
            caught += flags[i];
        } else {
            ++singlets;
            lost += flags[i];
        }
    }
    return {percent(caught, doublets), percent(lost, singlets)};
}

// Reads "500,2000" as 500 and 2000. Text that is no number becomes 0, and an empty text gives no
// sizes, which leaves the mass table with its header alone.
std::vector<std::size_t> sizes_of(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, ',')) sizes.push_back(std::strtoull(part.c_str(), nullptr, 10));
    return sizes;
}

// The pattern of exactly `name`.
std::string exact_pattern(std::string_view name) {
    // DAPI-H becomes ^DAPI-H$, so a column that merely contains the name does not match. The name
    // goes in unescaped and must hold no characters special to a pattern.
    std::string pattern;
    pattern.reserve(name.size() + 2);
    pattern.push_back('^');
    pattern.append(name);
    pattern.push_back('$');
    return pattern;
}

// Makes one sample per share and seed and classifies it three times: once without the gate and
// once with each pulse column. Rows of the first table are printed as they are found, while the
// scores for the other limits are pooled for the second. With 3 seeds that is 9 samples, 18 rows,
// and 9 scores behind each line of the second table.
void doublet_tables(const std::string& dir, std::size_t events, int seeds) {
    const std::vector<std::string> patterns = {"DAPI-A", "EdU-A", "pH3-A"};
    // The run's own limit is marked in the second table only if it is one of these values.
    const std::vector<double> limits = {3.0, 3.5, 4.0, 5.0, 6.0};
    std::printf("## Doublet gate: generated flow samples of %zu events\n\n", events);
    std::printf(
        "| doublets | seed | column | doublets excluded | singlets excluded | G2 truth | "
        "G2 without gate | G2 with gate |\n|---|---|---|---|---|---|---|---|\n");
    // Keyed by column and limit as text, such as "DAPI-H 3.500000". The second table must build
    // the same text, as a different key would silently find an empty list.
    std::map<std::string, std::vector<GateScore>> by_limit;
    for (double share : {0.05, 0.10, 0.15}) {
        for (int seed = 1; seed <= seeds; ++seed) {
            std::vector<std::string> truth;
            SampleOptions options;
            options.events = events;
            options.seed = static_cast<std::uint64_t>(seed);
            options.doublet_share = share;
            // The cast truncates. The shares used here give 5, 10 and 15, but 0.29 would give 28,
            // so check the file name when adding a share.
            const std::string input =
                make_sample(dir + "/doublets-" + std::to_string(static_cast<int>(share * 100)) +
                                "-" + std::to_string(seed) + ".csv",
                            options, truth);
            const double g2_truth = truth_shares(truth)[PhaseFamily::g2];
            // Does not depend on the pulse column, so one ungated run serves both gated rows.
            const EventData plain = classify(input, dir, patterns, SharedOptions{});
            const double g2_plain = shares_of(plain.table).family[PhaseFamily::g2];
            for (const char* pulse : {"DAPI-H", "DAPI-W"}) {
                const std::string exactly = exact_pattern(pulse);
                SharedOptions gated;
                gated.doublets = exactly;
                const EventData data = classify(input, dir, patterns, gated);
                const GateScore s = score(data.table.doublet, truth);
                std::printf("| %.0f%% | %d | %s | %.2f%% | %.3f%% | %.2f%% | %.2f%% | %.2f%% |\n",
                            share * 100, seed, pulse, s.caught, s.lost, g2_truth, g2_plain,
                            shares_of(data.table).family[PhaseFamily::g2]);
                // Other limits, from the gate alone over the same columns.
                const EventData columns = [&] {
                    std::ostringstream sink;
                    // The gate below takes params[0] as DAPI-A and params[1] as the pulse column,
                    // so it relies on the order of these patterns.
                    return read_data(input, {"DAPI-A", exactly}, sink);
                }();
                for (double limit : limits) {
                    std::vector<std::uint8_t> flags;
                    // The result of pulse_measure_of is dereferenced directly, so each name in the
                    // pulse list must be one it recognises.
                    doublet_gate(columns.table.params[0], columns.table.params[1],
                                 *pulse_measure_of(pulse), flags, limit);
                    by_limit[std::string(pulse) + " " + std::to_string(limit)].push_back(
                        score(flags, truth));
                }
            }
        }
    }
    std::printf(
        "\n## Doublet gate: the limit in spreads (all samples above; worst case)\n\n"
        "| column | limit (spreads) | doublets excluded, least | singlets excluded, most "
        "|\n|---|---|---|---|\n");
    for (const char* pulse : {"DAPI-H", "DAPI-W"}) {
        for (double limit : limits) {
            // Both start at the opposite extreme so that the first score replaces them: 92, 88 and
            // 95% caught give 88 as the least.
            double least = 100.0, most = 0.0;
            for (const GateScore& s : by_limit[std::string(pulse) + " " + std::to_string(limit)]) {
                least = std::min(least, s.caught);
                most = std::max(most, s.lost);
            }
            std::printf("| %s | %.1f%s | %.2f%% | %.3f%% |\n", pulse, limit,
                        limit == doublet_limit_spreads ? " (the run's)" : "", least, most);
        }
    }
    std::printf("\n");
}

// Classifies each sample three times: with the default scale, with arcsinh, and with arcsinh on
// the first two channels alone. The default run supplies only its outlier count; the phase columns
// come from the arcsinh runs.
void mass_tables(const std::string& dir, const std::vector<std::size_t>& sizes, int seeds) {
    // The order matters: the S marker is read back as params[1], and the first two patterns make
    // up the two-parameter run.
    const std::vector<std::string> patterns = {mass_dna_channel, mass_s_marker_channel,
                                               mass_mitosis_channel};
    std::printf(
        "## Arcsinh scale: generated mass-cytometry samples\n\n"
        "| events | seed | S marker 0 | outliers, log | outliers, --asinh 5 | ratio | "
        "G1 | S | G2 and M | M alone | largest miss | largest miss, two parameters |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t events : sizes) {
        for (int seed = 1; seed <= seeds; ++seed) {
            std::vector<std::string> truth;
            SampleOptions options;
            options.events = events;
            options.seed = static_cast<std::uint64_t>(seed);
            options.mass_cytometry = true;
            const std::string input = make_sample(
                dir + "/mass-" + std::to_string(events) + "-" + std::to_string(seed) + ".csv",
                options, truth);
            const EventData logged = classify(input, dir, patterns, SharedOptions{});
            SharedOptions arcsinh;
            // Only the S marker changes scale; the other roles keep their defaults, so a
            // difference in outliers comes from this marker.
            arcsinh.transforms[Role::s_marker] = arcsinh_transform(5.0);
            const EventData scaled = classify(input, dir, patterns, arcsinh);
            // Counts exact zeros of the S marker, where a logarithm has no value but arcsinh gives
            // 0.
            std::size_t zeros = 0;
            for (std::size_t i = 0; i < scaled.table.num_events; ++i) {
                const Column& s = scaled.table.params[1];
                // A column keeps its values in the vector that fits its type, so the type decides
                // which one is read.
                zeros += (s.type == ColumnType::integer ? static_cast<double>(s.integers[i])
                                                        : s.doubles[i]) == 0.0
                             ? 1
                             : 0;
            }
            const Shares log_shares = shares_of(logged.table);
            const Shares asinh_shares = shares_of(scaled.table);
            std::map<PhaseFamily, double> expected = truth_shares(truth);
            double miss = 0.0;
            // Leaves the row open for the phase cells below. The ratio is arcsinh outliers over
            // log outliers, so 12 against 48 gives 0.25; it is set to 0 when the log run has none.
            std::printf("| %zu | %d | %.1f%% | %zu | %zu | %.2f |", events, seed,
                        percent(zeros, events), log_shares.outliers, asinh_shares.outliers,
                        log_shares.outliers == 0 ? 0.0
                                                 : static_cast<double>(asinh_shares.outliers) /
                                                       static_cast<double>(log_shares.outliers));
            // G2 and M together: where the M cells are fewer than m they
            // cannot form a cluster of their own, and the G2/M cluster that
            // holds them is named by its mean.
            const auto got = [&](PhaseFamily f) { return asinh_shares.family.at(f); };
            // If 14% fall in G2 and none in M against a truth of 12% and 2.5%, the joint miss is
            // 0.5 points, where apart they would miss by 2 and 2.5.
            const double got_g2m = got(PhaseFamily::g2) + got(PhaseFamily::m);
            const double want_g2m = expected[PhaseFamily::g2] + expected[PhaseFamily::m];
            // The pairs follow the order of the header's columns: G1, S, then G2 and M.
            for (auto [value, truth_value] :
                 {std::pair{got(PhaseFamily::g1), expected[PhaseFamily::g1]},
                  std::pair{got(PhaseFamily::s), expected[PhaseFamily::s]},
                  std::pair{got_g2m, want_g2m}}) {
                miss = std::max(miss, std::fabs(value - truth_value));
                std::printf(" %.1f (%.1f) |", value, truth_value);
            }
            // DNA and the S marker alone: G1, S and G2M.
            const Shares two =
                shares_of(classify(input, dir, {patterns[0], patterns[1]}, arcsinh).table);
            double two_miss = 0.0;
            // Any M share is added to G2, so this run is held to the same joint truth as the one
            // with three channels.
            for (auto [value, truth_value] :
                 {std::pair{two.family.at(PhaseFamily::g1), expected[PhaseFamily::g1]},
                  std::pair{two.family.at(PhaseFamily::s), expected[PhaseFamily::s]},
                  std::pair{two.family.at(PhaseFamily::g2) + two.family.at(PhaseFamily::m),
                            want_g2m}}) {
                two_miss = std::max(two_miss, std::fabs(value - truth_value));
            }
            // M alone is shown but does not enter the largest miss, which took it together with
            // G2. This also closes the row.
            std::printf(" %.1f (%.1f) | %.1f | %.1f |\n", got(PhaseFamily::m),
                        expected[PhaseFamily::m], miss, two_miss);
        }
    }
    std::printf(
        "\nPhase columns: the share of the classified events with --asinh 5, the "
        "truth in brackets; largest miss (of G1, S, G2 and M) in percentage points; the "
        "same with DNA and the S marker alone ([Ir191, I127]), where G2M holds the M "
        "cells.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t events = 100000;
    std::vector<std::size_t> mass_sizes = {500, 2000, 6000};
    int seeds = 3;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the option's value, so the loop's own step then passes it: in "--seeds 2
        // out" the next argument examined is "out".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--events") {
            events = std::strtoull(value().c_str(), nullptr, 10);
        } else if (a == "--mass-events") {
            mass_sizes = sizes_of(value());
        } else if (a == "--seeds") {
            // Text that is no number gives 0, and with no seeds neither table function makes a
            // sample.
            seeds = std::atoi(value().c_str());
        } else if (dir.empty() && a[0] != '-') {
            // Only the first bare word becomes the folder; a second one is reported as unknown.
            dir = a;
        } else {
            usage("unknown argument " + a);
        }
    }
    if (dir.empty()) usage("no OUT_DIR");
    // Must come before the tables, since opening a sample file does not create its folder.
    std::filesystem::create_directories(dir);
    try {
        // Both functions print as they go, so this order is the order of the report, and rows
        // printed before a RunFailure remain on standard output.
        doublet_tables(dir, events, seeds);
        mass_tables(dir, mass_sizes, seeds);
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "option_goals: %s\n", failure.what());
        return 1;
    }
    return 0;
}
