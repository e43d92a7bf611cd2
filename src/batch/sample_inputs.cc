#include "batch/sample_inputs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/error_text.h"
#include "run_failure.h"

namespace fs = std::filesystem;

namespace {

// Paths in reports: on one line, and long enough to tell samples apart.
std::string path_text(const std::string& path) { return "\"" + error_text(path, 1000) + "\""; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_folded(const std::string& text) {
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(), ascii_lower);
    return folded;
}

std::string name_of(const fs::path& file) { return file.stem().string(); }

void add_folder(const std::string& input, std::vector<SampleInput>& samples) {
    std::error_code ec;
    std::vector<std::string> names;
    fs::directory_iterator it(input, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string file_name = it->path().filename().string();
        if (file_name.starts_with('.') || !has_sample_extension(file_name)) continue;
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) continue;
        names.push_back(file_name);
    }
    if (ec) {
        throw RunFailure("cannot list the folder " + path_text(input) + ": " + ec.message());
    }
    if (names.empty()) {
        throw RunFailure("the folder " + path_text(input) + " holds no .csv, .fcs or .lmd file");
    }
    std::sort(names.begin(), names.end());  // byte order
    for (const std::string& file_name : names) {
        const fs::path file = fs::path(input) / file_name;
        samples.push_back({name_of(file), file.string()});
    }
}

}  // namespace

bool has_sample_extension(const std::string& file_name) {
    const std::string extension = ascii_folded(fs::path(file_name).extension().string());
    return extension == ".csv" || extension == ".fcs" || extension == ".lmd";
}

std::vector<SampleInput> collect_samples(const std::vector<std::string>& inputs) {
    std::vector<SampleInput> samples;
    for (const std::string& input : inputs) {
        std::error_code ec;
        const fs::file_status status = fs::status(input, ec);
        if (!fs::exists(status)) {
            throw RunFailure("no such sample file or folder: " + path_text(input));
        }
        if (fs::is_directory(status)) {
            add_folder(input, samples);
        } else {
            samples.push_back({name_of(fs::path(input)), input});
        }
    }
    return samples;
}

std::string results_file_name(const std::string& name) { return name + ".results.csv"; }
std::string populations_file_name(const std::string& name) { return name + ".populations.txt"; }
std::string report_file_name(const std::string& name) { return name + ".report.html"; }
std::string fcs_file_name(const std::string& name) { return name + ".fcs"; }

void check_batch_paths(const std::vector<SampleInput>& samples,
                       const std::vector<std::string>& inputs, const std::string& results_folder,
                       bool reports, bool fcs_out) {
    std::map<std::string, const SampleInput*> by_name;
    for (const SampleInput& sample : samples) {
        auto [it, fresh] = by_name.emplace(ascii_folded(sample.name), &sample);
        if (!fresh) {
            throw RunFailure("two samples would both be named " + path_text(sample.name) + ": " +
                             path_text(it->second->path) + " and " + path_text(sample.path));
        }
    }

    std::error_code ec;
    if (!fs::exists(results_folder, ec)) return;  // nothing there yet can be replaced
    for (const std::string& input : inputs) {
        std::error_code same_ec;
        if (fs::is_directory(input, same_ec) && fs::equivalent(input, results_folder, same_ec)) {
            throw RunFailure("the results folder " + path_text(results_folder) +
                             " is the input folder " + path_text(input));
        }
    }

    const fs::path folder = fs::canonical(results_folder, ec);
    if (ec) return;  // not a folder that can be written either; creating it reports that
    std::map<fs::path, const SampleInput*> sample_files;
    for (const SampleInput& sample : samples) {
        std::error_code canonical_ec;
        const fs::path file = fs::canonical(sample.path, canonical_ec);
        if (!canonical_ec) sample_files.emplace(file, &sample);
    }
    auto refuse_replacing = [&](const std::string& file_name) {
        auto it = sample_files.find(folder / file_name);
        if (it != sample_files.end()) {
            throw RunFailure("writing " +
                             path_text((fs::path(results_folder) / file_name).string()) +
                             " would replace the sample file " + path_text(it->second->path));
        }
    };
    for (const SampleInput& sample : samples) {
        refuse_replacing(results_file_name(sample.name));
        refuse_replacing(populations_file_name(sample.name));
        if (reports) refuse_replacing(report_file_name(sample.name));
        if (fcs_out) refuse_replacing(fcs_file_name(sample.name));
    }
    refuse_replacing(summary_table_file);
    refuse_replacing(summary_page_file);
}
