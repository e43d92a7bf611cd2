// summary.tsv: one row per sample of a batch, in input order, for
// spreadsheets and scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/sample_inputs.h"
#include "batch/sample_run.h"
#include "run_settings.h"

// The population kinds that occur in any classified sample, in
// population_order(): the phase columns of the summary.
std::vector<std::size_t> kinds_found(const std::vector<SampleOutcome>& outcomes);

// Events of `kind` in the sample (unnamed clusters together).
std::size_t kind_events(const SampleStatistics& stats, std::size_t kind);

// Percent of the classified events (every event in a cluster) that are of
// `kind`; absent when nothing is classified.
std::optional<double> kind_percent(const SampleStatistics& stats, std::size_t kind);

// Text made fit for one cell, so that a cell never splits a row and its
// bytes can be had back exactly: the backslash written as \\, tab, line
// feed, carriage return and NUL as \t, \n, \r and \0, every other control
// character and every byte that is not part of valid UTF-8 as \xHH (two
// lower-case hex digits). Valid UTF-8 stays as it is.
std::string tsv_cell(std::string_view text);

// The whole table: a header line and one line per sample, fields separated by
// tabs, every line ended by a line feed, numbers in the C locale and an empty
// field where a value is absent. Fixed columns first (sample, file, status,
// error, events, clusterable_events, min_cluster_size, clusters), then the
// analysis options that the batch was given, each only when it was
// (min_cluster_size_option; asinh_cofactor; doublets_pattern, doublet_column
// as found, doublets and doublets_percent of all events), then for
// each kind found NAME_events and, but for Outliers, NAME_percent (of the
// classified events), then g1_dna_cv, g2_g1_ratio, s_fraction,
// g2m_fraction (G2, G2M and M of the classified events), outliers_percent
// (of all events), the DNA model's model_g1_percent, model_s_percent and
// model_g2m_percent (of the cycling cells; empty without a fit), warnings
// (short codes, comma-separated), doubtful_phases (the phases whose
// fractions a warning doubts: G1, S, G2, M), notes (the codes of notes on
// the measurement), in every row, a failed sample's too, version (the
// program's), selected_params (the patterns as --selectedParams takes them)
// and run_id, and last seconds (the one column that differs between two
// runs of the same batch).
std::string summary_tsv(const std::vector<SampleInput>& samples,
                        const std::vector<SampleOutcome>& outcomes,
                        const SharedOptions& options = SharedOptions{});
