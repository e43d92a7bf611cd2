// Decoding events from the bytes of the DATA segment into the columns that
// the run keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/fcs/fcs_data_format.h"
#include "data/fcs/fcs_parameters.h"

// Where each parameter's value stands within an event, and the event's width.
struct FcsEventLayout {
    FcsDataFormat format;
    std::vector<FcsParameter> params;
    std::vector<std::size_t> offsets;  // byte offset of each parameter inside an event
    std::size_t event_bytes = 0;
};

FcsEventLayout event_layout(const FcsDataFormat& format, std::vector<FcsParameter> params);

// One parameter to decode and where its values go: `integers` when the
// parameter keeps whole values (keeps_whole_values), `doubles` otherwise. Row
// r of the events decoded goes to element r.
struct FcsColumnTarget {
    std::size_t param = 0;
    std::int64_t* integers = nullptr;
    double* doubles = nullptr;
};

// Decodes `count` whole events from `bytes` (count * event_bytes bytes) into
// each target, starting at element `row` of its array. Cannot fail (every
// width and type was checked beforehand) and allocates nothing, so it may run
// inside a parallel loop.
void decode_events(const FcsEventLayout& layout, const unsigned char* bytes, std::size_t count,
                   const std::vector<FcsColumnTarget>& targets, std::size_t row);
