// The conditioning step: raw parameters into the matrix that clustering sees.
#pragma once

#include <iosfwd>

#include "conditioned_matrix.h"
#include "feature_table.h"

// Prints "\tPreprocessing Data...", copies the parameters of `table` into a
// matrix, each through the transform of its role (`table.transforms`: by
// default the S marker's natural logarithm; a value without a transformed
// value becomes missing) and standardises every column. The row of an event
// that the doublet gate marked (`table.doublet`) is missing whole. `table` is not
// changed. Throws RunFailure on fewer parameters than the roles up to the S
// marker, a text column, no events, or an infinite value.
ConditionedMatrix preprocess_data(const FeatureTable& table, std::ostream& out);
