#include "batch/sample_run.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "app/classify_sample.h"
#include "run_failure.h"

namespace {

// Swallows the classifier's console lines: a batch prints none of them.
class DiscardBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string in_folder(const std::string& folder, const std::string& file_name) {
    return (std::filesystem::path(folder) / file_name).string();
}

void remove_sample_files(const RunSettings& settings) {
    for (const std::optional<std::string>* path : {&settings.output_path,
                                                   &settings.population_path}) {
        std::error_code ec;
        std::filesystem::remove(**path, ec);  // gone already is as good
    }
}

}  // namespace

RunSettings sample_settings(const SampleInput& sample, const BatchSettings& settings) {
    RunSettings run;
    run.input_path = sample.path;
    run.output_path = in_folder(settings.results_folder, results_file_name(sample.name));
    run.population_path = in_folder(settings.results_folder, populations_file_name(sample.name));
    run.derived_param = settings.derived_param;
    run.run_id = settings.run_id;
    run.selected_features = settings.selected_features;
    run.threads = settings.threads;
    return run;
}

SampleOutcome run_sample(const SampleInput& sample, const BatchSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    SampleOutcome outcome;
    RunSettings run;
    try {
        run = sample_settings(sample, settings);
        DiscardBuffer discard;
        std::ostream quiet(&discard);
        const EventData data = classify_sample(run, quiet);
        write_sample_files(run, data);
        outcome.ok = true;
    } catch (const RunFailure& failure) {
        outcome.failure = failure.what();
    } catch (const std::bad_alloc&) {
        outcome.failure = "out of memory";
    } catch (const std::exception& fault) {
        outcome.failure = std::string("internal fault: ") + fault.what();
    } catch (...) {
        outcome.failure = "internal fault";
    }
    if (!outcome.ok && run.output_path) remove_sample_files(run);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}
