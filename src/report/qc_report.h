// The report step of a run: after the two result files, the page that shows
// what the run did, written whole or not at all.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

#include "feature_table.h"
#include "report/sample_review.h"
#include "run_settings.h"

// When the run began, by the calendar (for the page) and by a steady clock
// (for the time taken).
struct RunStart {
    std::time_t calendar = 0;
    std::chrono::steady_clock::time_point steady;
};

RunStart run_start_now();

// Local date and time with the offset from UTC: "2025-01-31 14:02:07 +0100".
std::string local_time_text(std::time_t when);

// Builds the page for `data` (after phase assignment and the result files) and
// writes it to `settings.qc_report_path` through a temporary file in the same
// folder. Throws RunFailure naming the path when it cannot be written; nothing
// is left behind then.
void write_qc_report(const RunSettings& settings, const EventData& data, const RunStart& start);

// The same with `review` = review_sample(data.table), for a caller that keeps it.
void write_qc_report(const RunSettings& settings, const EventData& data, const RunStart& start,
                     const SampleReview& review);
