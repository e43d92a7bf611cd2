// The batch program: many samples classified side by side, each exactly as
// the classifier does it, and the summary of them all.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view batch_program = "cellcycle-batch";

// Exit statuses of the batch program.
inline constexpr int batch_all_classified = 0;
inline constexpr int batch_samples_failed = 1;  // the others were classified
inline constexpr int batch_not_run = 2;         // command line, inputs or results folder

// Runs the batch program on `args` (without the program name; `posixly_correct`
// is the POSIXLY_CORRECT value, null when unset). The usage text and the
// version line go to `out`; to `err` one line per failed sample, in input
// order, after the work (one line for all when every sample of two or more
// failed with the same report), or one report of what stopped the batch, and,
// with `show_progress` (a terminal), the progress line while samples run and
// a last line once the summaries are written: the samples, the failed ones,
// and the overview page's path. Returns the exit status.
int run_batch(const std::vector<std::string>& args, const char* posixly_correct, std::ostream& out,
              std::ostream& err, bool show_progress);
