// The checks for answers that look fine and are not: a selection that is no
// cell cycle, G1 and G2 in one cluster, a cluster named M that is G2,
// mitotic cells left out of M, saturated events that took a phase name, and
// the clusters' fractions against the DNA model's. Each says what it found
// in plain words, what to check and which phase fractions it doubts; the
// README gives the thresholds and the generated samples they were chosen on.
#pragma once

#include <optional>
#include <vector>

#include "dna_model/dna_model.h"
#include "report/cycle_profile.h"
#include "report/report_warnings.h"
#include "report/sample_statistics.h"

// A cell-cycle selection: the DNA model finds G1 and G2M peaks (a G2/G1
// ratio near 2 is built into it) each holding at least this share of the
// cycling cells...
inline constexpr double peak_pair_min_percent = 2.0;
// ...or the classified events look like a cycling sample: G1 within these
// bounds, S at most the limit and G2 (or G2M) at least its share (percent of
// the classified events).
inline constexpr double cycling_g1_low_percent = 5.0;
inline constexpr double cycling_g1_high_percent = 95.0;
inline constexpr double cycling_s_high_percent = 70.0;
inline constexpr double cycling_g2_low_percent = 1.0;

// A G2 peak that no cluster took: the model of the S-negative events' DNA
// puts at least this share of them in G2M.
inline constexpr double second_peak_min_percent = 3.0;

// The mitosis-high events (cycle_profile.h) against the M fraction: warn when
// the two differ by more than this, in percentage points.
inline constexpr double m_marker_difference_points = 3.0;

// Saturation: warn when more than this share of all events sits at the top of
// one selected parameter, or when more than the cluster share of a cluster's
// events do.
inline constexpr double saturated_limit_percent = 0.5;
inline constexpr double saturated_cluster_share = 0.5;

// The DNA model against the clusters: warn when a fraction differs by more
// than model_difference_points plus model_spread_allowance / sqrt(n)
// percentage points, n the events the model was fitted to. The first holds
// the model's offset on generated samples (S cells drawn clear of the peaks'
// means: +3.4 points in S) and the clusters' own error; the second its
// spread, which grows in small samples (the S fraction's SD is about
// 58 / sqrt(n) points over generated samples).
inline constexpr double model_difference_points = 5.0;
inline constexpr double model_spread_allowance = 100.0;
inline constexpr double model_s_spread = 58.0;  // the S fraction's SD times sqrt(n)

// The limit for a model fitted to `events` events: 5.1 points at a million,
// 6.0 at 10,000, 9.5 at 500.
double model_difference_limit(std::size_t events);

// The checks in a fixed order: not-cell-cycle, g1-g2-not-separated,
// m-not-high, m-marker-differs, saturation, dna-model-differs. `model` is
// fitted to the DNA of all events; `s_negative_model`, when given, to that of
// the S-negative events (fitted where no cluster was named G2 or G2M).
std::vector<CheckOutcome> cycle_checks(const SampleStatistics& stats, const CycleProfile& profile,
                                       const DnaModel& model,
                                       const std::optional<DnaModel>& s_negative_model);

// The classified events' percent in a phase family (G2: G2 and G2M); 0
// without classified events.
double family_percent(const SampleStatistics& stats, PhaseFamily family);

// The phase families that a cluster's name stands for: its phase's family;
// both G1 and G2 for G1/2; the side it competed on for Other and unnamed.
std::vector<PhaseFamily> cluster_families(const CycleProfile& profile,
                                          const ClusterProfile& cluster);
