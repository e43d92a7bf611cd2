// The entry points that the fuzz targets drive with arbitrary bytes, shared
// with the test that replays the inputs which once made them fail. Each entry
// treats a RunFailure as the expected outcome of a bad input; anything else
// (a crash, a sanitizer report, another exception, a broken promise about the
// console or the files) is a fault and aborts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "batch/batch_options.h"
#include "cli/derived_param.h"
#include "cli/read_cml.h"
#include "data/fcs/fcs_data_set.h"
#include "data/fcs/fcs_event_columns.h"
#include "data/fcs/fcs_reader.h"
#include "data/csv/csv_reader.h"
#include "data/read_data.h"
#include "fcs_out/fcs_out.h"
#include "parallel/thread_limit.h"
#include "run_failure.h"
#include "temp_dir.h"
#include "text_files.h"

namespace fuzz_entries {

// Whole runs read files of this size at most, so that clustering stays quick.
constexpr std::size_t max_run_input = 4096;

[[noreturn]] inline void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz entry fault: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// What a read gave: the failure report, or the columns' contents.
inline std::string read_outcome(const std::string& path, const std::vector<std::string>& patterns,
                                const ReadLayout& layout, std::size_t threads) {
    try {
        EventData events =
            with_thread_limit(threads, [&] { return read_events_file(path, patterns, layout); });
        if (events.feature_names.size() != patterns.size() ||
            events.table.params.size() != patterns.size()) {
            fault("one column per pattern was not returned", path);
        }
        std::ostringstream o;
        o << events.table.num_events << '\n';
        std::vector<const Column*> columns = {&events.event_num_col};
        for (const Column& c : events.table.params) columns.push_back(&c);
        for (const Column* c : columns) {
            o << c->name << ' ' << static_cast<int>(c->type) << ' ' << c->first_text_line << ' '
              << c->first_text_value << '\n';
            for (std::int64_t v : c->integers) o << v << ',';
            for (double v : c->doubles) {
                std::uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                o << bits << ',';
            }
            for (const auto& t : c->texts) o << (t ? "[" + *t + "]" : "-") << ',';
            o << '\n';
        }
        return o.str();
    } catch (const RunFailure& failure) {
        if (std::string_view(failure.what()).empty()) fault("empty failure report", path);
        return std::string("failure: ") + failure.what();
    }
}

// The events reader on `bytes` as a file in `folder`. The first byte picks
// the read buffer size (1 to 64 bytes, so that fields, quotes, line ends and
// multi-byte characters straddle chunk boundaries); the rest is the file.
// Read in order, one chunk at a time, and in chunks of 1 to 8 bytes parsed
// side by side, the file must give the same columns or the same report.
inline void csv_reader(const std::string& folder, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t buffer_size = 1 + data[0] % 64;
    const std::size_t chunk_bytes = 1 + data[0] % 8;
    const std::string path = folder + "/events.csv";
    testing_support::write_file(
        path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    static const std::vector<std::vector<std::string>> pattern_sets = {
        {"DAPI-A", "EdU-A", "pH3-A"}, {"", "^EventNumberDP$"}, {"A|B", "(C)+", "."}};
    for (const auto& patterns : pattern_sets) {
        const std::string in_order = read_outcome(path, patterns, ReadLayout{buffer_size, 1}, 1);
        const std::string in_chunks = read_outcome(path, patterns, ReadLayout{chunk_bytes, 5}, 3);
        if (in_order != in_chunks) {
            fault("chunks parsed side by side read otherwise than one at a time",
                  path + "\n" + in_order + "\n--- in chunks:\n" + in_chunks);
        }
    }
}

// Every parameter of the FCS file at `path` as stored, by the reader's own steps.
inline std::vector<Column> all_fcs_parameters(const std::string& path) {
    InputFile file;
    open_input(file, path);
    std::uint64_t bytes_read = 0;
    const FcsDataSetHead set = read_data_set(file, bytes_read);
    std::vector<std::size_t> all(set.layout.params.size());
    for (std::size_t p = 0; p < all.size(); ++p) all[p] = p;
    const FcsReadPlan plan = plan_read(set.layout, all, std::nullopt);
    return read_event_columns(file, set.segment, set.layout, plan, 4096, bytes_read);
}

inline bool same_bits(const Column& a, const Column& b) {
    return a.type == b.type && a.integers == b.integers && a.doubles.size() == b.doubles.size() &&
           (a.doubles.empty() || std::memcmp(a.doubles.data(), b.doubles.data(),
                                             a.doubles.size() * sizeof(double)) == 0);
}

// A file the reader reads, written back with --fcs-out: the written file
// must be written, read back without a note, and hold the input's values bit
// for bit and then the two labels.
inline void fcs_out_round_trip(const std::string& folder, const std::string& path) {
    std::ostringstream quiet;
    EventData data;
    try {
        data = read_data(path, {"."}, quiet, Compensation::none);
    } catch (const RunFailure&) {
        return;  // not a file to write back
    }
    data.table.phase.assign(data.table.num_events, std::nullopt);
    for (std::size_t i = 0; i < data.table.num_events; i += 3) data.table.phase[i] = Phase::g1;
    RunSettings settings;
    settings.input_path = path;
    settings.fcs_out_path = folder + "/written.fcs";
    settings.shared.run_id = std::string(1, '5');
    try {
        write_fcs_out(settings, data);
        const std::vector<Column> input = all_fcs_parameters(path);
        const std::vector<Column> written = all_fcs_parameters(*settings.fcs_out_path);
        if (written.size() != input.size() + 2) fault("the written file's parameters", path);
        for (std::size_t k = 0; k < input.size(); ++k) {
            if (!same_bits(input[k], written[k])) fault("a written parameter differs", path);
        }
        const EventData again = read_data(*settings.fcs_out_path, {"."}, quiet, Compensation::none);
        if (!again.input_notes.empty()) fault("the written file needs a tolerance", path);
    } catch (const RunFailure& failure) {
        fault("a file the reader reads was not written back", failure.what());
    }
    ::unlink(settings.fcs_out_path->c_str());
}

// The FCS reader on `bytes` as a file in `folder`, with and without
// compensation, reading the DATA segment in chunks of 1 to 97 bytes (chosen
// by the input's size, so that real files serve as seeds as they are).
// Checks that a read file gives one column per pattern, every column as long
// as the events, and the event numbers 1 to n; and that it is written back
// by --fcs-out to a file that reads back the same (fcs_out_round_trip).
inline void fcs_reader(const std::string& folder, const std::uint8_t* data, std::size_t size) {
    const std::string path = folder + "/events.fcs";
    testing_support::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t chunk_bytes = 1 + size % 97;
    static const std::vector<std::vector<std::string>> pattern_sets = {
        {"A", "B", "C"}, {"", "FSC", "SSC"}, {"FL", "-A$", "[0-9]"}};
    for (const auto& patterns : pattern_sets) {
        for (Compensation compensation : {Compensation::apply, Compensation::none}) {
            try {
                EventData events = read_fcs_file(path, patterns, compensation, chunk_bytes);
                const std::size_t n = events.table.num_events;
                if (events.feature_names.size() != patterns.size() ||
                    events.table.params.size() != patterns.size()) {
                    fault("one column per pattern was not returned", path);
                }
                for (const Column& column : events.table.params) {
                    if (column_size(column) != n) fault("a column of another length", path);
                }
                const Column& numbers = events.event_num_col;
                if (numbers.type != ColumnType::integer || numbers.integers.size() != n ||
                    (n > 0 && (numbers.integers.front() != 1 ||
                               numbers.integers.back() != static_cast<std::int64_t>(n)))) {
                    fault("event numbers other than 1 to n", path);
                }
            } catch (const RunFailure& failure) {
                if (std::string_view(failure.what()).empty()) fault("empty failure report", path);
            }
        }
    }
    fcs_out_round_trip(folder, path);
}

// The command-line step on `bytes` split at NUL bytes into arguments. The
// first byte chooses POSIXLY_CORRECT: unset, empty or set.
inline void option_scan(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    static const char* const posix_values[] = {nullptr, "", "1"};
    const char* posixly_correct = posix_values[data[0] % 3];
    std::vector<std::string> args;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        std::size_t nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    std::ostringstream out;
    try {
        std::optional<RunSettings> settings = read_cml(args, posixly_correct, out);
        if (settings && (!settings->input_path || !settings->output_path ||
                         !settings->population_path || !settings->shared.selected_features ||
                         !settings->shared.run_id || !settings->shared.derived_param)) {
            fault("settings returned with a field absent", out.str());
        }
    } catch (const RunFailure& failure) {
        if (std::string_view(failure.what()).empty()) fault("empty failure report", out.str());
    }
    if (out.str().rfind("\tReading CML...\n", 0) != 0) fault("no progress line first", out.str());

    // The batch program's table under the same grammar: a command line to run
    // is complete, anything else fails with a report.
    try {
        const BatchCommandLine line = read_batch_options(args, posixly_correct);
        if (line.command == BatchCommand::run &&
            (line.settings.results_folder.empty() || line.settings.inputs.empty() ||
             !line.settings.shared.run_id ||
             line.settings.shared.derived_param !=
                 derived_param_for(*line.settings.shared.run_id))) {
            fault("batch settings returned incomplete", "");
        }
    } catch (const RunFailure& failure) {
        if (std::string_view(failure.what()).empty()) fault("empty batch failure report", "");
    }
}

// A whole run in `folder`: the first line of `bytes` is the selection list
// (the --selectedParams value), the rest is the events file. Checks the
// promises of the driver: a complete run prints "Files saved", has an empty
// failure report and leaves both files; a failed one prints exactly one
// report line, never "Files saved", and leaves no result file unless it got
// as far as writing them.
inline void whole_run(const std::string& folder, const std::uint8_t* data, std::size_t size) {
    if (size > max_run_input) return;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t eol = bytes.find('\n');
    std::string selection(bytes.substr(0, eol));
    std::string_view csv =
        eol == std::string_view::npos ? std::string_view() : bytes.substr(eol + 1);

    const std::string in = folder + "/in.csv";
    const std::string out_path = folder + "/out.csv";
    const std::string pop_path = folder + "/pop.txt";
    ::unlink(out_path.c_str());
    ::unlink(pop_path.c_str());
    testing_support::write_file(in, csv);

    std::ostringstream out, err;
    int status = run_classifier(
        {"-i", in, "-o", out_path, "-p", pop_path, "--selectedParams", selection, "-r", "5"},
        nullptr, out, err);
    const std::string console = out.str(), report = err.str();
    const std::string detail = "stdout:\n" + console + "stderr:\n" + report;
    const std::vector<std::string> lines = testing_support::lines_of(console);
    for (const std::string& name : testing_support::names_in(folder)) {
        if (name != "in.csv" && name != "out.csv" && name != "pop.txt") {
            fault("the run left a stray file behind", name + "\n" + detail);
        }
    }
    if (lines.size() < 3 || lines[0] != "Running Python Script:" ||
        lines[1] != "\tReading CML..." || lines[2] != "\tReading Data...") {
        fault("the run did not begin with its first lines", detail);
    }
    if (status == 0) {
        // A complete run writes to standard error only the notes of what the
        // reader tolerated in an FCS input, one line each.
        for (const std::string& line : testing_support::lines_of(report)) {
            if (line.rfind("Note: " + in + ": ", 0) != 0) {
                fault("a complete run wrote a failure report", detail);
            }
        }
        if (!report.empty() && report.back() != '\n') fault("a note without its line end", detail);
        if (lines.back() != "Files saved")
            fault("a complete run did not end in Files saved", detail);
        if (!exists(out_path) || !exists(pop_path)) fault("a complete run left no file", detail);
        return;
    }
    if (report.empty() || report.back() != '\n' || report.find('\n') != report.size() - 1) {
        fault("a failure was not reported in one line", detail);
    }
    if (console.find("Files saved") != std::string::npos) {
        fault("a failed run printed Files saved", detail);
    }
    const bool got_to_writing = console.find("Complete\n") != std::string::npos;
    if (!got_to_writing && (exists(out_path) || exists(pop_path))) {
        fault("a run that failed before the results left a file", detail);
    }
    if (got_to_writing && exists(pop_path)) fault("a failed run left a population list", detail);
}

}  // namespace fuzz_entries
