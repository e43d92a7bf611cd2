// Whether a pulse column holds heights or widths, told by its name.
#pragma once

#include <optional>
#include <string_view>

#include "doublet_gate.h"

// The name's parts are the runs of letters and digits between other
// characters ("DAPI-H LIN": DAPI, H, LIN). A part H or Height or Peak (any
// case for the words) makes a height: "DAPI-H", "FL2-H", "PI Height". A part W,
// Width or Length makes a width: "DAPI-W", "FL3-Width", "Event_length" (a mass
// cytometer's event duration). Nothing when the name has parts of neither or
// of both: the values alone cannot tell them apart reliably, since a sample's
// doublets change how either kind grows with the area.
std::optional<PulseMeasure> pulse_measure_of(std::string_view column_name);
