#include "data/preprocess_data.h"

#include <ostream>

#include "run_failure.h"

ConditionedMatrix preprocess_data(const FeatureTable&, std::ostream& out) {
    out << "\tPreprocessing Data...\n";
    throw RunFailure("conditioning: not implemented yet");
}
