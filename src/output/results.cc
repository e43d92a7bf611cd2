#include "output/results.h"

#include "run_failure.h"

void add_derived_column(FeatureTable&, const std::string&) {
    throw RunFailure("results: not implemented yet");
}
void add_event_numbers(FeatureTable&, const Column&) {}
void print_phase_count(const FeatureTable&, std::ostream&) {}
void write_output_csv(const FeatureTable&, const std::string&) {}
void write_population_list(const FeatureTable&, const std::string&) {}
