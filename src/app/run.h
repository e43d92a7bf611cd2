// One classification run, from the command line to the two result files.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Runs the classifier on `args` (without the program name). `posixly_correct`
// is the value of the POSIXLY_CORRECT environment variable, or null when it
// is unset. Console lines go to `out`, a failure report to `err`, and so do
// the notes of what the reader tolerated in an FCS input ("Note: ...", one
// line per kind, after a complete run). Returns the
// exit status: 0 for a complete run or a complaint about the command line,
// non-zero for a failure.
int run_classifier(const std::vector<std::string>& args, const char* posixly_correct,
                   std::ostream& out, std::ostream& err);
