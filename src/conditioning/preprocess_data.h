// The conditioning step: raw parameters into the matrix that clustering sees.
#pragma once

#include <iosfwd>

#include "conditioned_matrix.h"
#include "feature_table.h"

// Prints "\tPreprocessing Data...", copies the parameters of `table` into a
// matrix, takes the natural logarithm of the second parameter (zero or
// negative values become missing) and standardises every column. `table` is
// not changed. Throws RunFailure on fewer than two parameters, a text column,
// no events, or an infinite value.
ConditionedMatrix preprocess_data(const FeatureTable& table, std::ostream& out);
