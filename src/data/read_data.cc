#include "data/read_data.h"

#include <ostream>
#include <utility>

#include "data/column_builder.h"
#include "data/column_select.h"
#include "data/csv_scanner.h"
#include "run_failure.h"

EventData read_events_file(const std::string& path,
                           const std::vector<std::string>& selected_features,
                           std::size_t buffer_size) {
    CsvScanner scanner;
    open_csv(scanner, path, buffer_size);
    if (!next_record(scanner)) {
        throw RunFailure(path + ": no header line (the file is empty or holds only empty lines)");
    }
    std::vector<std::string> names;
    names.reserve(scanner.record.fields.size());
    for (const CsvField& f : scanner.record.fields) names.emplace_back(f.view());
    const std::size_t header_fields = names.size();

    // Which columns later steps use is known from the header alone. A failed
    // lookup is reported only after the whole file has been checked, since a
    // file that does not fit the format is the first thing to report.
    ColumnSelection selection = select_columns(names, selected_features, path);
    const bool selected = selection.failure.empty();

    // One builder per distinct column used, the event-number column first.
    std::vector<std::size_t> used_columns;
    std::vector<std::size_t> slot_of_feature;
    std::vector<ColumnBuilder> builders;
    if (selected) {
        used_columns.push_back(selection.event_num_index);
        for (std::size_t column : selection.feature_indices) {
            std::size_t slot = 0;
            while (slot < used_columns.size() && used_columns[slot] != column) ++slot;
            if (slot == used_columns.size()) used_columns.push_back(column);
            slot_of_feature.push_back(slot);
        }
        builders.resize(used_columns.size());
        builders[0].keep_texts = true;
    }

    std::size_t num_events = 0;
    while (next_record(scanner)) {
        const CsvFieldList& fields = scanner.record.fields;
        if (fields.size() > header_fields) {
            throw RunFailure(path + ": line " + std::to_string(scanner.record.line) + " has " +
                             std::to_string(fields.size()) + " fields where the header has " +
                             std::to_string(header_fields));
        }
        for (std::size_t slot = 0; slot < builders.size(); ++slot) {
            std::size_t column = used_columns[slot];
            if (column < fields.size()) {
                add_cell(builders[slot], fields[column].view(), fields[column].line);
            } else {
                add_missing_cell(builders[slot]);
            }
        }
        ++num_events;
    }
    if (!selected) throw RunFailure(selection.failure);

    std::vector<Column> columns;
    columns.reserve(builders.size());
    for (std::size_t slot = 0; slot < builders.size(); ++slot) {
        columns.push_back(finish_column(std::move(builders[slot]), names[used_columns[slot]]));
    }

    EventData data;
    data.table.num_events = num_events;
    const std::size_t n = selection.feature_indices.size();
    data.table.params.reserve(n);
    data.feature_names.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t slot = slot_of_feature[k];
        bool used_later = slot == 0;
        for (std::size_t j = k + 1; j < n && !used_later; ++j) used_later = slot_of_feature[j] == slot;
        data.feature_names.push_back(names[selection.feature_indices[k]]);
        if (used_later) data.table.params.push_back(columns[slot]);
        else data.table.params.push_back(std::move(columns[slot]));
    }
    data.event_num_col = std::move(columns[0]);
    return data;
}

EventData read_data(const std::string& path, const std::vector<std::string>& selected_features,
                    std::ostream& out) {
    out << "\tReading Data...\n";
    return read_events_file(path, selected_features, default_csv_buffer_size);
}
