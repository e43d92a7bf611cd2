// The driver's table of the run: the selected parameters in raw units, one
// row per event in input order, and the columns that later steps add.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "column.h"
#include "doublet_gate.h"
#include "fcs_file_facts.h"
#include "input_stamp.h"
#include "parameter_roles.h"
#include "phase.h"

// A derived-parameter cell: no value, a gate number, or a phase name written as text.
using DerivedValue = std::variant<std::monostate, int, std::string_view>;

// The derived parameter column: one cell per event, held as a byte per event
// (which of the phases' values it is) since a run may have a hundred million
// events and there are only phase_kinds values.
struct DerivedColumn {
    std::array<DerivedValue, phase_kinds> value_of_phase{};  // the value of each phase
    std::vector<std::uint8_t> codes;  // per event: 0 no value, else 1 + the phase

    std::size_t size() const { return codes.size(); }
    bool empty() const { return codes.empty(); }
    DerivedValue operator[](std::size_t i) const {
        return codes[i] == 0 ? DerivedValue{} : value_of_phase[codes[i] - 1u];
    }
    DerivedValue back() const { return (*this)[size() - 1]; }
};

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
    DerivedColumn derived;
    std::optional<Column> event_numbers;
};

// What reading the events file yields.
struct EventData {
    FeatureTable table;
    std::vector<std::string> feature_names;  // the chosen column names, pattern order
    Column event_num_col;                    // the EventNumberDP column as read
    // An FCS input's own facts; absent for CSV input.
    std::optional<FcsFileFacts> fcs;
    // What the reader tolerated in the input, one sentence per kind (without
    // the file's name), for the console and the report; none for CSV input.
    std::vector<std::string> input_notes;
    InputStamp input_stamp;
};
