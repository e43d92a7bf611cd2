// summary.html: the overview page of a batch, self-contained like the
// per-sample report (no network, no script): the samples' table with a link
// to each sample's page, plate maps of the phase fractions when the names
// carry well positions, and a small density plot per sample side by side.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/sample_inputs.h"
#include "batch/sample_run.h"
#include "phase_family.h"

// What the page says about the batch as a whole.
struct BatchFacts {
    std::string started;   // local date and time: "2025-01-31 14:02:07 +0100"
    std::string version;   // program_version()
    double seconds = 0.0;  // wall time of the whole batch up to the summaries
    std::size_t threads = 1;
};

// The phase fractions that plate maps show, in percent of the classified
// events of a sample: a phase family's share (phase_family.h), S (S, S-early
// and S-late together), G1, G2 (or G2M where the sample has no G2) and M.
using MappedFraction = PhaseFamily;

// The sample's value for `fraction`; a phase the sample lacks counts 0.
double mapped_value(const SampleStatistics& stats, MappedFraction fraction);

// The relative link from the overview to a sample's report page: its file
// name with every byte but letters, digits and - . _ ~ percent-encoded, so
// that a name holding #, ?, % or spaces still leads to its own page.
std::string report_link(const std::string& sample_name);

std::string summary_html(const BatchSettings& settings, const BatchFacts& facts,
                         const std::vector<SampleInput>& samples,
                         const std::vector<SampleOutcome>& outcomes);
