#include "cli/read_cml.h"

#include <ostream>

#include "run_failure.h"

std::optional<RunSettings> read_cml(const std::vector<std::string>&, const char*,
                                    std::ostream& out) {
    out << "\tReading CML...\n";
    throw RunFailure("command line: not implemented yet");
}
