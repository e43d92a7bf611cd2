// The command-line step: arguments into RunSettings.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"

// Prints "\tReading CML...", scans `args` with the GNU option grammar
// (`posixly_correct` is the POSIXLY_CORRECT value, null when unset) and
// handles the options. Returns nullopt when the run ends here with status 0
// (an empty command line, the help option, a missing input or output path;
// the message has been printed to `out`). Throws RunFailure on a parser error,
// the unsupported -s option, or a missing population path, selected-parameters
// list or run id.
std::optional<RunSettings> read_cml(const std::vector<std::string>& args,
                                    const char* posixly_correct, std::ostream& out);
