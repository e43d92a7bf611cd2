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

// The same conditioning, with equal events folded before the matrix is made:
// when two events have the same raw values, the matrix holds the distinct
// rows only, each with its events (ConditionedEvents), so that a run of
// millions of equal events costs four bytes per event, not a matrix row.
// The statistics are still taken over every event in event order, so every
// row is the same to the bit as preprocess_data's row of each of its events,
// and the failures are the same. Without repeated events it is
// preprocess_data's matrix.
ConditionedEvents condition_events(const FeatureTable& table, std::ostream& out);
