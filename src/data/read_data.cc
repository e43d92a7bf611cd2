#include "data/read_data.h"

#include <ostream>
#include <string_view>
#include <utility>

#include "base/error_text.h"
#include "console_lines.h"
#include "data/csv/csv_reader.h"
#include "data/fcs/fcs_reader.h"
#include "data/input_file.h"
#include "run_failure.h"

namespace {

// ".fcs" or ".lmd" in any case: the names that instruments give FCS files.
bool has_fcs_name(std::string_view path) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.') return false;
    std::string extension;
    for (char c : path.substr(dot + 1)) {
        extension.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return extension == "fcs" || extension == "lmd";
}

EventData read_opened(InputFile& file, const std::vector<std::string>& selected_features,
                      Compensation compensation) {
    const std::string path = file.path;
    // A pipe's first bytes are put back for whichever reader takes it.
    const std::string start = peek_start(file, 6);
    if (starts_as_fcs(start)) return read_fcs_input(file, selected_features, compensation);
    if (!has_fcs_name(path))
        return read_events_file(std::move(file), selected_features, ReadLayout{});
    // Named as FCS files are, but not one: a CSV so named still reads.
    try {
        return read_events_file(std::move(file), selected_features, ReadLayout{});
    } catch (const RunFailure& failure) {
        std::string_view csv_report = failure.what();
        const std::string own = path + ": ";
        if (csv_report.rfind(own, 0) == 0) csv_report.remove_prefix(own.size());
        throw RunFailure(path + ": not a valid FCS file: it begins with '" + error_text(start) +
                         "', not with its version (such as FCS3.1); nor is it an events CSV (" +
                         std::string(csv_report) + ")");
    }
}

}  // namespace

EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out, Compensation compensation) {
    out << reading_data_line;
    InputFile file;
    open_input(file, path);
    // The readers check that the file stayed as it was when opened.
    const InputStamp stamp = input_stamp(file);
    EventData data = read_opened(file, selected_features, compensation);
    data.input_stamp = stamp;
    return data;
}
