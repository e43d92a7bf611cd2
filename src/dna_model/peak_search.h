// Where the G1 and G2 peaks of a DNA histogram lie, for the fit to start from.
#pragma once

#include <optional>

#include "dna_model/value_bins.h"

struct PeakGuess {
    double g1_mean = 0.0;
    double g1_sd = 0.0;
    double g2_mean = 0.0;
    bool g2_seen = false;  // a peak near twice the G1 one, not just its place
};

// The SD of the smoothing kernel, in bins.
inline constexpr double smoothing_bins = 1.5;

// The histogram smoothed with a Gaussian of smoothing_bins bins, then its
// local maxima by prominence (how far each stands above the higher of the
// two lowest points that separate it from any higher ground). G1 is the
// highest prominent peak, unless a prominent peak near half its position
// holds at least a sixth of its height (a sample with more G2 than G1
// cells); G2 is the highest prominent peak at 1.6 to 2.4 times G1, or twice
// G1 when there is none. Maxima in the outer two bins do not count (a
// histogram cut off in a slope, or a pile-up at its end). Nothing when no
// interior peak at a positive position stands out: a peak counts when it
// stands out by a tenth of its height and is a twentieth of the highest.
// The G1 SD comes from the half width at half height, less the smoothing's
// and the bins' share.
std::optional<PeakGuess> find_cycle_peaks(const BinnedValues& histogram);
