// Events held in memory by the Python module (a numpy array's columns, a
// pandas frame's) into the run's event data, chosen by the same patterns
// and with the same reports as the readers of files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "feature_table.h"

// How one column's values are stored.
enum class ValueKind {
    floating,          // IEEE binary32 or binary64
    signed_integer,    // 1, 2, 4 or 8 bytes
    unsigned_integer,  // 1, 2, 4 or 8 bytes
    boolean,           // one byte, 0 or 1
    other,             // anything that is no number (text, objects); `type_name` says what
};

// One column where it lies in memory, in the machine's byte order: the first
// event's value, then one every `stride` bytes.
struct ColumnView {
    const char* first = nullptr;
    std::ptrdiff_t stride = 0;
    ValueKind kind = ValueKind::floating;
    std::size_t item_bytes = 8;
    std::string type_name;  // for a column of ValueKind::other, as the caller names its type
};

// The event data of `rows` events in `columns`, named `names` (one per
// column), keeping one column per pattern as the readers do: each pattern
// searched in the names in order (data/column_select.h), the first match
// wins, a miss reported with the names. The kept columns are copied once
// into the table as doubles (missing: NaN); the events are numbered 1 to
// `rows`. Throws RunFailure for a pattern that finds no column and for a
// chosen column that holds no numbers.
EventData array_events(const std::vector<std::string>& names,
                       const std::vector<ColumnView>& columns, std::size_t rows,
                       const std::vector<std::string>& patterns);
