// The samples of a batch: the command line's files and folders expanded into
// one list of named samples, and the checks that must pass before any sample
// is read or any file written.
#pragma once

#include <string>
#include <vector>

struct SampleInput {
    std::string name;  // the file name without its extension: the results' stem
    std::string path;  // the file, as given or inside its folder
};

// The extensions a folder's sample files carry, matched without regard to
// case: ".csv", ".fcs", ".lmd".
bool has_sample_extension(const std::string& file_name);

// Each input in order: a folder gives every entry directly inside it that is
// no folder, has a sample extension and whose name does not begin with a full
// stop (hidden files, and the resource forks that macOS leaves on shared
// drives), in byte order of the names; anything else is one sample file,
// whatever its extension. Throws RunFailure naming the input when it does not
// exist, when a folder cannot be listed, or when a folder holds no sample file.
std::vector<SampleInput> collect_samples(const std::vector<std::string>& inputs);

// The result files written for the sample `name`, and the two summaries.
std::string results_file_name(const std::string& name);
std::string populations_file_name(const std::string& name);
std::string report_file_name(const std::string& name);
std::string fcs_file_name(const std::string& name);
inline constexpr const char* summary_table_file = "summary.tsv";
inline constexpr const char* summary_page_file = "summary.html";

// Throws RunFailure, naming both, when two samples would be named alike
// (compared without regard to ASCII case, since a case-insensitive file
// system would give them the same result files), when the results folder is
// one of the input folders, or when a file the batch writes would replace a
// sample file. `reports` says whether report pages are written, `fcs_out`
// whether FCS files are.
void check_batch_paths(const std::vector<SampleInput>& samples,
                       const std::vector<std::string>& inputs, const std::string& results_folder,
                       bool reports, bool fcs_out = false);
