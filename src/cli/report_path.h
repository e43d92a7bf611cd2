// The report path of the command line, checked before the run does any work.
#pragma once

#include "run_settings.h"

// Throws RunFailure naming --qc-report when `settings.qc_report_path` is
// empty, or names the file of the input, the output CSV or the population
// list: the page would replace the sample or a file the host reads back.
void check_report_path(const RunSettings& settings);
