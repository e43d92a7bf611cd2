// The result step: gate numbers, the output CSV, the population list and the
// phase count.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "feature_table.h"

// The derived-column value of `phase`: its gate number, or its name for the
// phases that have none.
DerivedValue derived_value_of(Phase phase);

// Fills `table.derived` (named `derived_param`) from `table.phase` through the
// gate-number table.
void add_derived_column(FeatureTable& table, const std::string& derived_param);

// Fills `table.event_numbers` with the event numbers as read; the second
// takes them over instead of copying them.
void add_event_numbers(FeatureTable& table, const Column& event_num_col);
void add_event_numbers(FeatureTable& table, Column&& event_num_col);

// Prints one line per phase: name, tab, count; largest count first.
void print_phase_count(const FeatureTable& table, std::ostream& out);

// Writes the output CSV (EventNumberDP and the derived column). Throws
// RunFailure when the file cannot be written; an earlier file at the path is
// then left as it was.
void write_output_csv(const FeatureTable& table, const std::string& path);

// The distinct phases of `table`'s events, in code-point order of their names.
std::vector<std::string_view> phases_found(const FeatureTable& table);

// Writes the population list: phases_found, one per line.
void write_population_list(const FeatureTable& table, const std::string& path);
