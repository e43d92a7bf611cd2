#include "data/read_data.h"

#include <ostream>

#include "console_lines.h"
#include "data/csv/csv_reader.h"
#include "data/fcs/fcs_reader.h"

EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out, Compensation compensation) {
    out << reading_data_line;
    if (is_fcs_file(path)) return read_fcs_file(path, selected_features, compensation);
    return read_events_file(path, selected_features, ReadLayout{});
}
