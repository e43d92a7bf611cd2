// The report's statistics of a classified sample as a Python dict, for
// Classification.statistics.
#pragma once

// Every unit of the module includes pybind11/stl.h, so that its conversions
// of standard containers are the same everywhere.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "report/sample_statistics.h"

// Every field of `stats`, by its name; the populations as a list of dicts
// (name, cluster, clusters, events, percent_of_all, percent_of_classified,
// dna_events, dna_mean, dna_median, dna_cv, dna_robust_cv); None where a
// figure is absent.
pybind11::dict statistics_dict(const SampleStatistics& stats);
