// The text of the output CSV: the header EventNumberDP and the derived
// parameter name, then per event its number and its derived value.
#pragma once

#include <string>

#include "feature_table.h"

// The whole file, every line ended by a line feed. Needs the `derived` and
// `event_numbers` columns of `table`; throws RunFailure when they do not
// hold one value per event.
std::string output_csv_text(const FeatureTable& table);
