// The results of the command line: what one classification run is asked to do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct RunSettings {
    // Each field stays absent until its option is given; a repeated option
    // overwrites. Values are kept exactly as they came.
    std::optional<std::string> input_path;
    std::optional<std::string> output_path;
    std::optional<std::string> population_path;
    std::optional<std::string> derived_param;  // "Vantile Population_" + run_id
    std::optional<std::string> run_id;
    std::optional<std::vector<std::string>> selected_features;  // name patterns, in order
    // How many threads the run may use; absent: one per CPU the process may run on.
    std::optional<std::size_t> threads;
    // Where to write the report page after the result files; absent: no report.
    std::optional<std::string> qc_report_path;
    // --no-compensation: an FCS file's values are read as stored, its
    // spillover matrix left unused.
    bool no_compensation = false;
};
