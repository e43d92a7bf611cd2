// The parts of the report page that the review of a sample adds: the box of
// warnings and of the checks made, the DNA model's column and facts in the
// statistics, and the words under the figures for what is drawn over them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/sample_review.h"

// The page's style for these parts.
std::string_view review_style_sheet();

// The box under the tiles: every warning in plain words with what to check
// and the fractions it doubts; the notes; then the checks that passed with
// their values, and those that could not be made with why.
std::string verdict_html(const SampleReview& review);

// The DNA model's column of the statistics table: its heading, and one cell
// (or none, under a cell that spans several rows) per row of
// review.stats.populations, in their order.
std::string model_column_heading();
std::vector<std::string> model_column_cells(const SampleReview& review);

// The DNA model's facts below the statistics table: its fractions, peaks,
// CVs, G2/G1 ratio and fit quality, or why it could not be fitted.
std::string model_facts_html(const SampleReview& review);

// What the DNA histogram draws over the events, for its caption.
std::string histogram_overlay_caption(const SampleReview& review);

// What a density figure draws over the events: the naming's reference lines.
std::string reference_lines_caption(std::string_view y_role, bool y_line);

// Phase families as a list in words: "G1, G2 and M".
std::string families_text(const std::vector<PhaseFamily>& families);
