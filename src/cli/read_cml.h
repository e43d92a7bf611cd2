// The command-line step: arguments into RunSettings.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"

// Prints "\tReading CML...", scans `args` with the GNU option grammar
// (`posixly_correct` is the POSIXLY_CORRECT value, null when unset) and
// handles the options in command-line order. Returns nullopt when the run
// ends here with status 0 (an empty command line, the help option, the
// version option, a missing input or output path; the message or the version
// line has been printed to `out`). Throws RunFailure on a parser error, the
// unsupported -s option, a thread count that is no count, or a missing
// population path, selected-parameters list or run id.
std::optional<RunSettings> read_cml(const std::vector<std::string>& args,
                                    const char* posixly_correct, std::ostream& out);

// True when read_cml would end at the version option: the whole list scans
// without a parser error and --version is reached, in command-line order,
// before any other option that ends the run or fails. Prints nothing, so that
// the driver can answer with the version line alone.
bool asks_for_version(const std::vector<std::string>& args, const char* posixly_correct);
