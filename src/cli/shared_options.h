// The options that cellcycle-classify and cellcycle-batch share: their rows
// and the handling of their values, written once. Each program's table of
// options is its own rows followed by these (table_with_shared), and a
// shared option's value goes into the SharedOptions member of either
// program's settings, which the batch hands to every sample whole. A new
// shared option is a field of SharedOptions, a row below and a case of
// handle_shared_option; the batch's usage text names it too (its test checks).
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "cli/option_grammar.h"
#include "run_settings.h"

enum class SharedOptionId {
    selected_params,
    run_id,
    threads,
    no_compensation,
    min_cluster_size,
    asinh,
    doublets,
};

struct SharedOptionRow {
    SharedOptionId id;
    OptionForm form;
};

// The rows, in the order in which a program's table lists them after its own.
inline constexpr SharedOptionRow shared_option_rows[] = {
    {SharedOptionId::selected_params, {'\0', "selectedParams", true}},
    {SharedOptionId::run_id, {'r', "runID", true}},
    {SharedOptionId::threads, {'t', "threads", true}},
    {SharedOptionId::no_compensation, {'\0', "no-compensation", false}},
    {SharedOptionId::min_cluster_size, {'\0', min_cluster_size_option, true}},
    {SharedOptionId::asinh, {'\0', asinh_option, true}},
    {SharedOptionId::doublets, {'\0', doublets_option, true}},
};
inline constexpr std::size_t shared_option_count = std::size(shared_option_rows);

// Handles one shared option and its value, in command-line order: a repeat
// overwrites. Throws RunFailure naming the option and the value for a thread
// count that is no count, a minimum cluster size that is no whole number of 2
// or more, a cofactor that is no number above 0, and an empty or invalid
// doublet column pattern.
void handle_shared_option(SharedOptionId id, std::string value, SharedOptions& options);

// Throws RunFailure naming the option when a shared option that has no
// default was not given: the selected-parameters list, then the run id.
void require_shared_options(const SharedOptions& options);

// The spelling used in reports: "--selectedParams", "--threads".
std::string option_label(SharedOptionId id);

// Every form of the option, for reports that tell how to give it: "-r/--runID".
std::string option_spellings(SharedOptionId id);

// A program's table of option forms: its own rows (entries with `letter`,
// `long_name` and `takes_value`) in their order, then the shared rows.
template <typename Spec, std::size_t N>
constexpr std::array<OptionForm, N + shared_option_count> table_with_shared(const Spec (&own)[N]) {
    std::array<OptionForm, N + shared_option_count> forms{};
    for (std::size_t k = 0; k < N; ++k) {
        forms[k] = {own[k].letter, own[k].long_name, own[k].takes_value};
    }
    for (std::size_t k = 0; k < shared_option_count; ++k) forms[N + k] = shared_option_rows[k].form;
    return forms;
}

// The shared option at `row` of such a table with `own_rows` rows of its own
// before the shared ones; none for a row of the program's own.
constexpr std::optional<SharedOptionId> shared_option_at(std::size_t row, std::size_t own_rows) {
    if (row < own_rows) return std::nullopt;
    return shared_option_rows[row - own_rows].id;
}
