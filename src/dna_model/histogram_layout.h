// The bins of the two DNA histograms the model uses: a coarse one over the
// bulk of the values to find the peaks in, and the one the model is fitted to.
#pragma once

#include <cstddef>

#include "dna_model/peak_search.h"
#include "dna_model/value_bins.h"

// Whole-number values (integer channels) get whole-number bin widths and
// edges halfway between the numbers, so that no bin is empty just because
// no whole number falls into it.
//
// The peak search's bins: the 0.5% to the 99.5% quantile of the n values,
// so that outliers cannot squeeze the peaks into a few bins, and a tenth of
// that span more on either side as far as the values reach (from `lowest`
// to `highest`), so that a narrow G1 peak of few events, whose 0.5%
// quantile lies just below it, stands clear of the first bins, while values
// that begin with a cliff (a trigger threshold) still begin in the first
// bin; 2 sqrt(n) bins, within 32 and 512, fine enough for each peak to span
// several bins and coarse enough for a smooth outline at 500 events.
BinLayout peak_search_layout(double low_quantile, double high_quantile, double lowest,
                             double highest, std::size_t n, bool whole_numbers);

// The fitted histogram: from the 0.5% quantile, but not below 0.3 times the
// G1 peak nor above 5 of its SDs below it (room for the debris term), to 5 of
// the G2 peak's SDs (at G1's CV) above that peak. Bins a third of the G1
// SD wide, so that the peak's width is resolved, but at least 24 bins, at
// most 512, and, down to the 24, at most one bin per 4 events.
BinLayout fit_layout(const PeakGuess& peaks, double low_quantile, std::size_t n,
                     bool whole_numbers);
