// The one pass over an FCS data set's DATA segment: the events read chunk by
// chunk into the columns that the run keeps, compensated where the plan says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "column.h"
#include "data/fcs/fcs_compensation.h"
#include "data/fcs/fcs_data_segment.h"
#include "data/fcs/fcs_decode.h"
#include "data/input_file.h"

// How a parameter's values are kept.
enum class FcsKept {
    not_read,     // not selected: its column stays empty
    whole,        // 64-bit integers, its stored whole numbers (keeps_whole_values)
    value,        // doubles, its values as fcs_scale.h gives them
    compensated,  // doubles, compensated with the spillover matrix's inverse
};

struct FcsReadPlan {
    std::vector<FcsKept> kept;                    // per parameter
    std::optional<FcsCompensation> compensation;  // when a parameter is compensated
    std::vector<std::size_t> matrix_position;     // per compensated parameter: its place
};

// The plan for the parameters `chosen`: those that `matrix` lists are
// compensated, the others kept as whole numbers where they are ones.
FcsReadPlan plan_read(const FcsEventLayout& layout, const std::vector<std::size_t>& chosen,
                      std::optional<FcsCompensation> matrix);

// Reads the events of `segment` in chunks of about `chunk_bytes` (at least
// one event), several chunks side by side when the run has threads; the
// values do not depend on either. Returns one column per parameter, filled
// for those the plan reads (named by their $PnN). Adds the bytes it reads to
// `bytes_read` and calls the input's read hook after every round of chunks
// read side by side. Throws RunFailure when the file ends before the segment
// does (it changed while it was read).
std::vector<Column> read_event_columns(const InputFile& file, const FcsDataSegment& segment,
                                       const FcsEventLayout& layout, const FcsReadPlan& plan,
                                       std::size_t chunk_bytes, std::uint64_t& bytes_read);
