// The two parameters a written FCS file appends to the input's: their
// keywords and their stored bytes, in the data type, width and byte order of
// the file they go into.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/fcs/fcs_data_format.h"
#include "fcs_out/event_codes.h"
#include "fcs_out/fcs_layout.h"
#include "phase.h"

// What the run gives the written file besides the input's events.
struct FcsOutRun {
    const std::vector<std::optional<Phase>>* phases = nullptr;  // per event, in input order
    std::string run_id;
    // What the HEADER's offsets can name (tests make it smaller).
    std::uint64_t offset_limit = header_offset_limit;
};

// How the two values are stored: integers of `word_bytes` bytes, or floats
// of 4 or 8 bytes.
struct LabelFormat {
    FcsDataType type = FcsDataType::single_float;
    FcsByteOrder byte_order = FcsByteOrder::little_endian;
    unsigned word_bytes = 4;
};

// Per kind (event_codes.h), the two stored values, gate number then phase
// index, as the event's last 2 * word_bytes bytes.
std::array<std::string, label_kinds> label_bytes(const LabelFormat& format);

// Appends the keywords of parameters `first` and `first + 1` ($PnN, $PnS,
// $PnB, $PnE, $PnR) to `keywords`, their $PnN the first of "CellCycleGate",
// "CellCycleGate-2", ... (and "CellCyclePhase", ...) that no name of
// `names_in_use` is, then CELLCYCLE_GATES and CELLCYCLE_PHASES, which say
// what the numbers stand for.
void add_label_keywords(std::vector<FcsOutKeyword>& keywords, std::size_t first,
                        const std::vector<std::string>& names_in_use, const LabelFormat& format,
                        const std::string& run_id);

// The keyword names that add_label_keywords writes besides the parameters':
// a file written before carries them, and the new ones replace them.
inline constexpr const char* label_keyword_names[] = {"CELLCYCLE_GATES", "CELLCYCLE_PHASES"};

// Writes `value` as a stored word of `bytes` bytes in `order` at `out`.
void put_word(unsigned char* out, std::uint64_t value, unsigned bytes, FcsByteOrder order);
