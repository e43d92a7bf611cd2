#include "phase/assign_phases.h"

#include "run_failure.h"

void assign_phases(FeatureTable&, const std::vector<std::string>&) {
    throw RunFailure("phase assignment: not implemented yet");
}
