// The report page: one self-contained HTML file that shows what a run did,
// draws the classification and names the doubtful cases. It needs no network
// and no script, and prints on paper as it shows on screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fcs_file_facts.h"
#include "feature_table.h"
#include "report/sample_review.h"

// What the driver knows about the run besides the table.
struct RunFacts {
    std::string input_path;
    std::string run_id;
    std::string started;  // local date and time the run began: "2025-01-31 14:02:07 +0100"
    std::string version;  // program_version()
    std::vector<std::string> patterns;  // the selected-parameter patterns, as given
    double seconds = 0.0;  // from the start of the run until the result files were written
    // An FCS input's facts and the reader's notes (absent and none for CSV input).
    std::optional<FcsFileFacts> fcs;
    std::vector<std::string> input_notes;
};

// The page for `table` (after phase assignment) and `review` = review_sample(table).
// Equal inputs give equal pages, whatever the thread count.
std::string report_html(const RunFacts& facts, const FeatureTable& table,
                        const SampleReview& review);

// The legend of a figure: per population found, its swatch, name, events and
// share of the classified events, as the tiles give it (the outliers' of all
// events, so labelled); the unnamed clusters together.
std::string legend_html(const SampleStatistics& stats);
