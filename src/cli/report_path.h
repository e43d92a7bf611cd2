// The paths the results are written to, checked before the run does any work.
#pragma once

#include "run_settings.h"

// Throws RunFailure naming --qc-report when `settings.qc_report_path` is
// empty, or names the file of the input, the output CSV or the population
// list: the page would replace the sample or a file the host reads back.
void check_report_path(const RunSettings& settings);

// Throws RunFailure naming the option at fault and -i/--input when the output
// CSV or the population list is the input file (same_file): the run would
// replace the sample with its results. The two may be one file.
void check_result_paths(const RunSettings& settings);

// Throws RunFailure naming --fcs-out when `settings.fcs_out_path` is empty or
// names the file of the input, the output CSV, the population list or the
// report page, and when the input exists and is no regular file: the FCS
// file is made from a second read of the input, which a pipe cannot give.
void check_fcs_out_path(const RunSettings& settings);
