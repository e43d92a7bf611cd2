// The results of the command line: what one classification run is asked to do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parameter_roles.h"

// The long names of the options that the later steps and the report name in
// their reports and advice (cli/shared_options.h reads them by these names).
inline constexpr std::string_view min_cluster_size_option = "min-cluster-size";
inline constexpr std::string_view asinh_option = "asinh";
inline constexpr std::string_view doublets_option = "doublets";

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
    // option chooses another (--asinh C: the S marker as arcsinh(x / C)).
    RoleTransforms transforms;
    // --min-cluster-size: the minimum cluster size m and the core distance's
    // neighbour count; absent: the square root of events x parameters.
    std::optional<std::size_t> min_cluster_size;
    // --doublets: the pattern of the DNA stain's pulse height or width
    // column; absent: no doublet gate.
    std::optional<std::string> doublets;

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
