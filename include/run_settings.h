// The results of the command line: what one classification run is asked to do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "parameter_roles.h"

// What the options that both programs take ask for (cli/shared_options.h
// reads them): every sample of a batch is classified with these as given.
// Each field stays absent until its option is given; a repeated option
// overwrites. Values are kept exactly as they came.
struct SharedOptions {
    std::optional<std::vector<std::string>> selected_features;  // name patterns, in order
    std::optional<std::string> run_id;
    std::optional<std::string> derived_param;  // "Vantile Population_" + run_id
    // How many threads the run (or the whole batch) may use; absent: one per
    // CPU the process may run on.
    std::optional<std::size_t> threads;
    // --no-compensation: an FCS file's values are read as stored, its
    // spillover matrix left unused.
    bool no_compensation = false;
    // How clustering sees each role's values; the roles' own unless an
    // option chooses another.
    RoleTransforms transforms;

    bool operator==(const SharedOptions&) const = default;
};

struct RunSettings {
    std::optional<std::string> input_path;
    std::optional<std::string> output_path;
    std::optional<std::string> population_path;
    // Where to write the report page after the result files; absent: no report.
    std::optional<std::string> qc_report_path;
    // Where to write the events back as an FCS file with their gate numbers
    // (--fcs-out); absent: none.
    std::optional<std::string> fcs_out_path;
    SharedOptions shared;
};
