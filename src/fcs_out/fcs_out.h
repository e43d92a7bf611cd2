// The run's events written back as an FCS 3.1 file (--fcs-out): every event
// of the input with all its parameters as read, uncompensated and as stored,
// the input's spillover matrix and other keywords carried over, so that
// analysis software compensates and shows them as it does the input, and
// two parameters more: the gate number of the event's phase and its phase
// index (event_codes.h). From FCS input see from_fcs.h, from CSV input
// from_csv.h; the segments' layout is fcs_layout.h.
//
// The run keeps only the parameters it classifies, so the file is made from
// a second read of the input, streamed from the input to the file chunk by
// chunk: memory holds a chunk, not the events. That read must find the file
// the run read (the same device, inode, size and modification time, the same
// number of events); a pipe cannot be read again.
#pragma once

#include <cstdint>
#include <string>

#include "feature_table.h"
#include "fcs_out/fcs_layout.h"
#include "run_settings.h"

// Writes the FCS file to `settings.fcs_out_path` for the run on
// `settings.input_path` whose events, phases and input stamp `data` holds,
// through a temporary file renamed over the path once complete; the
// parameters' stain names carry `settings.shared.run_id`. Throws RunFailure
// naming the input when it no longer is what the run read, and naming the
// FCS file when it cannot be written; nothing is left behind then.
// `offset_limit` is what the HEADER's offsets may name (tests make it
// smaller).
void write_fcs_out(const RunSettings& settings, const EventData& data,
                   std::uint64_t offset_limit = header_offset_limit);
