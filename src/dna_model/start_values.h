// Where the fit of the cell-cycle curve starts.
#pragma once

#include <span>
#include <vector>

#include "dna_model/peak_search.h"

// The theta of the plain curve (cycle_curve.h) at the guessed peaks, in
// units of `scale` (the edges' and the peaks' positions divided by it): G1
// at its guessed mean and SD, G2M at its guessed mean (the ratio kept within
// 1.7 to 2.3) with G1's CV, a flat S, no debris; the three areas from a
// linear least-squares fit of those fixed shapes to the counts (weights from
// the counts), each at least 1% of the events.
std::vector<double> start_theta(const PeakGuess& peaks, double scale, std::span<const double> edges,
                                std::span<const double> counts);
