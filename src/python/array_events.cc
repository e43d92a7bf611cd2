#include "python/array_events.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "base/error_text.h"
#include "data/column_select.h"
#include "run_failure.h"

namespace {

template <typename T>
void copy_values(const ColumnView& view, std::size_t rows, double* out) {
    const char* p = view.first;
    for (std::size_t i = 0; i < rows; ++i, p += view.stride) {
        T value;
        std::memcpy(&value, p, sizeof value);
        out[i] = static_cast<double>(value);
    }
}

// Whether `view` is a kind and width that copy_column reads.
bool readable(const ColumnView& view) {
    switch (view.kind) {
        case ValueKind::floating: return view.item_bytes == 4 || view.item_bytes == 8;
        case ValueKind::signed_integer:
        case ValueKind::unsigned_integer:
            return view.item_bytes == 1 || view.item_bytes == 2 || view.item_bytes == 4 ||
                   view.item_bytes == 8;
        case ValueKind::boolean: return view.item_bytes == 1;
        case ValueKind::other: return false;
    }
    return false;
}

void copy_column(const ColumnView& view, std::size_t rows, double* out) {
    const bool is_signed = view.kind == ValueKind::signed_integer;
    switch (view.kind) {
        case ValueKind::floating:
            if (view.item_bytes == 4) copy_values<float>(view, rows, out);
            else copy_values<double>(view, rows, out);
            return;
        case ValueKind::boolean: copy_values<std::uint8_t>(view, rows, out); return;
        case ValueKind::signed_integer:
        case ValueKind::unsigned_integer:
            switch (view.item_bytes) {
                case 1:
                    if (is_signed) copy_values<std::int8_t>(view, rows, out);
                    else copy_values<std::uint8_t>(view, rows, out);
                    return;
                case 2:
                    if (is_signed) copy_values<std::int16_t>(view, rows, out);
                    else copy_values<std::uint16_t>(view, rows, out);
                    return;
                case 4:
                    if (is_signed) copy_values<std::int32_t>(view, rows, out);
                    else copy_values<std::uint32_t>(view, rows, out);
                    return;
                default:
                    if (is_signed) copy_values<std::int64_t>(view, rows, out);
                    else copy_values<std::uint64_t>(view, rows, out);
                    return;
            }
        case ValueKind::other: return;
    }
}

}  // namespace

EventData array_events(const std::vector<std::string>& names,
                       const std::vector<ColumnView>& columns, std::size_t rows,
                       const std::vector<std::string>& patterns) {
    std::vector<std::size_t> chosen;
    chosen.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        const std::optional<std::size_t> found = search_names(names, pattern);
        if (!found) {
            throw RunFailure(no_match_report(pattern, "column", {{"column", "columns", &names}}));
        }
        chosen.push_back(*found);
    }
    EventData data;
    data.table.num_events = rows;
    data.table.params.reserve(chosen.size());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t c = chosen[k];
        const ColumnView& view = columns[c];
        if (!readable(view)) {
            throw RunFailure("column '" + error_text(names[c]) + "' (column " +
                             std::to_string(c + 1) + ") holds " + error_text(view.type_name) +
                             " values, not numbers; convert it to numbers (float) first");
        }
        Column column;
        column.name = names[c];
        column.type = ColumnType::floating;
        column.doubles.resize(rows);
        copy_column(view, rows, column.doubles.data());
        data.feature_names.push_back(names[c]);
        data.table.params.push_back(std::move(column));
    }
    data.event_num_col = numbered_events(rows);
    return data;
}
