// Reading the values of a numeric parameter column as doubles, whatever type
// it was read with, without copying it.
#pragma once

#include <cstddef>
#include <limits>

#include "column.h"

// Calls visit(values) once with the column's typed vector (integers or
// doubles); a text column, which holds no numbers, gives an empty vector of
// doubles.
template <typename Visit>
decltype(auto) visit_column_values(const Column& column, Visit&& visit) {
    static const std::vector<double> none;
    switch (column.type) {
        case ColumnType::integer: return visit(column.integers);
        case ColumnType::floating: return visit(column.doubles);
        case ColumnType::text: break;
    }
    return visit(none);
}

// Value i as a double: NaN for a missing value or a text column.
inline double column_value(const Column& column, std::size_t i) {
    switch (column.type) {
        case ColumnType::integer: return static_cast<double>(column.integers[i]);
        case ColumnType::floating: return column.doubles[i];
        case ColumnType::text: break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}
