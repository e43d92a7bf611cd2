// What the tests of the written FCS files share: every parameter of a file
// as the project's reader reads it, its keywords, the classification a test
// hands the writer, and the checks that the written file holds the input's
// events bit for bit and the labels of the classification.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "column.h"
#include "data/fcs/fcs_reader.h"
#include "feature_table.h"
#include "phase.h"
#include "run_settings.h"

namespace testing_support {

// Every parameter of the first data set of the FCS file at `path`, in order,
// read by the reader's own steps (read_data_set, plan_read,
// read_event_columns): integers where the reader keeps whole values,
// compensated where `compensation` applies the file's matrix.
std::vector<Column> all_parameters(const std::string& path,
                                   Compensation compensation = Compensation::none);

// Every keyword of the file's TEXT segments, in order: the name in upper
// case, the value as read. A name standing twice comes twice.
std::vector<std::pair<std::string, std::string>> all_keywords(const std::string& path);

// The same as a map; a repeated name keeps its first value.
std::map<std::string, std::string> keyword_map(const std::string& path);

// A phase for each of `events` events that goes through every phase and the
// unnamed clusters in turn, so that every label is written.
std::vector<std::optional<Phase>> every_phase_in_turn(std::size_t events);

// Reads `input` as a run does (read_data, which keeps the input's stamp)
// with `patterns`, and gives it `every_phase_in_turn`.
EventData classified_input(const std::string& input, const std::vector<std::string>& patterns);

// Settings that write `fcs_out` from `input` with run id "7".
RunSettings fcs_out_settings(const std::string& input, const std::string& fcs_out);

// Checks that two columns hold the same values bit for bit (doubles by their
// bits, so that NaNs and -0.0 count), and the same type.
void expect_same_column(const Column& expected, const Column& actual, const std::string& label);

// Checks the written file `fcs_out` against `input_columns` (what the
// reader gave for the input's parameters, or the CSV's numeric columns) and
// `phases`: the first parameters the same bit for bit, then the gate number
// and the phase index of each event; and every keyword the standard
// requires, once, with $PAR and $TOT as they must be.
void expect_written_events(const std::vector<Column>& input_columns,
                           const std::vector<std::optional<Phase>>& phases,
                           const std::string& fcs_out);

}  // namespace testing_support
