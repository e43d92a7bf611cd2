// The doublet step: before conditioning, the events whose DNA pulse is too
// long for its area to be one cell are marked, so that clustering leaves them
// out. The pulse column comes from the readers' selection, after the selected
// parameters; it is no clustered parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doublet_gate.h"
#include "feature_table.h"

// The gate over one DNA area column and its pulse column (`measure`): for
// every event with both values above 0 the ratio r = ln(area / height), or
// ln(width); the singlets' median and spread of r from two passes (all judged
// events, then those within `limit_spreads` spreads above the first median,
// which leaves the doublets' tail out); the spread is the median's distance
// to the 15.87th percentile (below the median, where doublets do not reach),
// at least doublet_min_spread; an event is a doublet when its r lies above
// median + limit_spreads x spread. Fills `flags` (1: a doublet) with one
// entry per event. The same for every thread count: the passes are
// selections over the judged values in event order. `gate.judged` is 0 when
// no event has both values above 0; nothing is marked then. The benchmark
// tries other limits than the run's.
DoubletGate doublet_gate(const Column& area, Column pulse, PulseMeasure measure,
                         std::vector<std::uint8_t>& flags,
                         double limit_spreads = doublet_limit_spreads);

// The step as the driver calls it, after reading with the pattern of
// --doublets added after the selected parameters: takes that last column out
// of `data` (its table's parameters and the feature names), tells its measure
// by its name (pulse_measure.h) and sets the gate and flags on the table.
// Throws RunFailure naming the option, the pattern and the column when the
// column is the DNA column itself, holds text, is named neither as a height
// nor as a width, or when no event can be judged.
void gate_doublets(EventData& data, const std::string& pattern);
