// One sample through the classifier's steps: what the classifier does for
// the sample it is given, and the batch program for each sample of a plate.
#pragma once

#include <iosfwd>

#include "feature_table.h"
#include "run_settings.h"

// Reads the events of `settings.input_path`, marks the doublets (with
// --doublets), conditions and clusters the events, names the phases and adds
// the derived column and the event numbers, in the driver's fixed order.
// Prints the console lines from "Reading Data..." to "Complete" on `out`.
// Needs input_path and, of the shared options, selected_features and
// derived_param; conditioning and the report see the values through the
// shared options' transforms. Throws RunFailure for the first step that fails.
EventData classify_sample(const RunSettings& settings, std::ostream& out);

// Writes the output CSV to `settings.output_path`, then the population list
// to `settings.population_path`, then, when asked for, the FCS file to
// `settings.fcs_out_path` (fcs_out/fcs_out.h). Throws RunFailure when a file
// cannot be written.
void write_sample_files(const RunSettings& settings, const EventData& data);
