#include "data/read_data.h"

#include <ostream>

#include "run_failure.h"

EventData read_data(const std::string&, const std::vector<std::string>&, std::ostream& out) {
    out << "\tReading Data...\n";
    throw RunFailure("reading data: not implemented yet");
}
