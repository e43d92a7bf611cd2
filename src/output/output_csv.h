// The text of the output CSV: the header EventNumberDP and the derived
// parameter name, then per event its number and its derived value.
#pragma once

#include <string>

#include "feature_table.h"
#include "output/result_file.h"

// The whole file, every line ended by a line feed. Needs the `derived` and
// `event_numbers` columns of `table`; throws RunFailure when they do not
// hold one value per event.
std::string output_csv_text(const FeatureTable& table);

// The same text handed to `put` in pieces of some thousand lines, formatted
// side by side on the arena's threads a few pieces ahead, so that the text
// is never held whole. Returns 0, or what `put` returned when it stopped.
int write_output_csv_pieces(const FeatureTable& table, const ResultPieceSink& put);
