// One sample of a batch: the classifier's own work on it, its result files in
// the results folder, and what the summary keeps of it once its events are
// gone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/sample_inputs.h"
#include "phase_family.h"
#include "report/density_sketch.h"
#include "report/plot_svg.h"
#include "report/sample_review.h"
#include "report/sample_statistics.h"
#include "run_settings.h"

// What the batch keeps of a sample: a few numbers and one small figure (its
// sketch, bounded by the sketch's grid, until the thumbnails are drawn), so
// that a plate's memory does not grow with its samples' events.
struct SampleOutcome {
    bool ok = false;
    std::string failure;   // the failure report, when the sample failed
    double seconds = 0.0;  // from the start of its reading to its last file
    // When ok: the report's statistics, warning and note codes, the phase
    // families that a warning doubts, and the DNA against S-marker density
    // plot: its sketch, then (draw_thumbnails, once every sample is done)
    // its figure at thumbnail_size over the batch's shared axes.
    std::optional<SampleStatistics> stats;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    std::vector<PhaseFamily> doubtful;
    std::optional<DensitySketch> sketch;
    std::string figure;
    // The DNA model's fractions, when it was fitted.
    std::optional<ModelFractions> model;
};

inline constexpr FigureSize thumbnail_size{300, 225};

// The classifier's settings for one sample of the batch: its file as input,
// its result files (and, unless the batch has no reports, its report page) in
// the results folder, and the batch's shared options whole.
RunSettings sample_settings(const SampleInput& sample, const BatchSettings& settings);

// Classifies the sample exactly as the classifier does for `sample_settings`
// and writes its output CSV, population list and report page, in that
// order, then keeps its outcome. Prints nothing. Never
// throws: a failure of any step (or of memory) is recorded in the outcome,
// and every result file of the sample is removed then, so that no file of an
// earlier run stands beside a failed sample. Without reports, the report page
// of an earlier batch is removed first.
SampleOutcome run_sample(const SampleInput& sample, const BatchSettings& settings);
