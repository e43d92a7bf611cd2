// The driver's table of the run: the selected parameters in raw units, one
// row per event in input order, and the columns that later steps add.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "column.h"
#include "doublet_gate.h"
#include "parameter_roles.h"
#include "phase.h"

// A derived-parameter cell: no value, a gate number, or a phase name written as text.
using DerivedValue = std::variant<std::monostate, int, std::string_view>;

struct FeatureTable {
    std::size_t num_events = 0;
    // One column per pattern, in pattern order; a column chosen by two
    // patterns stands here twice. Row i is event i of the input.
    std::vector<Column> params;
    // How clustering sees each parameter, by role: set from the run's settings
    // before conditioning, and read by every step that draws or counts values
    // as clustered.
    RoleTransforms transforms;
    // The minimum cluster size that the run chose (--min-cluster-size);
    // absent: clustering takes the square root of events x parameters.
    std::optional<std::size_t> min_cluster_size;

    // Added by the doublet step when the run asks for it: the gate, and one
    // flag per event (1: a doublet). Conditioning makes a doublet's row
    // missing, so that clustering never sees it and it ends among the
    // outliers; empty without the step.
    std::optional<DoubletGate> doublet_gate;
    std::vector<std::uint8_t> doublet;

    // Added by clustering: cluster 0..k-1, or a negative mark (cluster_label.h).
    std::vector<int> labels;
    // Added by phase assignment: the phase of each event, or none.
    std::vector<std::optional<Phase>> phase;
    // Added by the result step: the derived parameter column and the event numbers.
    std::string derived_name;
    std::vector<DerivedValue> derived;
    std::optional<Column> event_numbers;
};

// What reading the events file yields.
struct EventData {
    FeatureTable table;
    std::vector<std::string> feature_names;  // the chosen column names, pattern order
    Column event_num_col;                    // the EventNumberDP column as read
};
