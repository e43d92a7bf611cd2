// One column of the events table, typed once over all its cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ColumnType {
    integer,   // every cell a whole number, none missing
    floating,  // every cell a number or missing (missing is NaN)
    text,      // at least one cell is neither
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::integer;
    std::vector<std::int64_t> integers;  // type == integer: one value per event
    std::vector<double> doubles;         // type == floating: one value per event, NaN = missing
    // type == text: one value per event (nullopt = missing). Only filled for
    // the event-number column, whose values are written back as held; a text
    // parameter column ends the run before its values would be needed.
    std::vector<std::optional<std::string>> texts;
    // type == text: where the first cell that is not a number stands, for the report.
    std::size_t first_text_line = 0;  // 1-based line of the input file
    std::string first_text_value;
    // The value that the detector's top channel reads as: for a parameter of
    // an FCS file's integer data, kept without compensation, the value of a
    // stored $PnR - 1. The report counts the events there as saturated.
    // Absent for CSV input, float data and compensated parameters.
    std::optional<double> range_top;
};

// Number of events held by a column, whatever its type.
inline std::size_t column_size(const Column& c) {
    switch (c.type) {
        case ColumnType::integer: return c.integers.size();
        case ColumnType::floating: return c.doubles.size();
        case ColumnType::text: return c.texts.size();
    }
    return 0;
}
