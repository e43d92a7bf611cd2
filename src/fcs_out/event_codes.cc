/*
 * Translates an event's population into its gate number and phase index, and builds the texts that
 * list what these numbers mean. The texts call the same lookups as the numbers, so the two agree.
 * The last kind, the unnamed clusters, is no Phase and is therefore handled before a kind is
 * converted to one.
 */
#include "fcs_out/event_codes.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>
#include <vector>

#include "output/results.h"

namespace {

// The phase index of each kind, indexed by the kind.
constexpr std::array<int, label_kinds> phase_indices = [] {
    std::array<int, label_kinds> index{};
    const std::pair<std::size_t, int> order[] = {
        {static_cast<std::size_t>(Phase::g1), 1},
        {static_cast<std::size_t>(Phase::g1_2), 2},
        {static_cast<std::size_t>(Phase::s), 3},
        {static_cast<std::size_t>(Phase::s_early), 4},
        {static_cast<std::size_t>(Phase::s_late), 5},
        {static_cast<std::size_t>(Phase::g2), 6},
        {static_cast<std::size_t>(Phase::g2m), 7},
        {static_cast<std::size_t>(Phase::m), 8},
        {static_cast<std::size_t>(Phase::other), 9},
        {unnamed_label, 10},
        {static_cast<std::size_t>(Phase::outliers), 11},
    };
    // Filling by kind rather than by position keeps the indices independent of the order of the
    // Phase values; a kind missing from `order` would be left at 0.
    for (const auto& [kind, i] : order) index[kind] = i;
    return index;
}();

std::string_view kind_name(std::size_t kind) {
    return kind == unnamed_label ? std::string_view("Unnamed") : phase_name(phase_at(kind));
}

}  // namespace

int gate_number_of(std::size_t kind) {
    if (kind == unnamed_label) return 0;
    const DerivedValue value = derived_value_of(phase_at(kind));
    // A phase whose derived value is not an int gives a null pointer here and so the number 0.
    const int* gate = std::get_if<int>(&value);
    return gate != nullptr ? *gate : 0;
}

// `kind` must be below label_kinds, the size of the table.
int phase_index_of(std::size_t kind) { return phase_indices[kind]; }

std::string gate_numbers_text() {
    std::vector<std::pair<int, std::string_view>> gates;
    for (std::size_t kind = 0; kind < label_kinds; ++kind) {
        // Kinds numbered 0 are left out, as "0 none" already heads the text.
        if (gate_number_of(kind) != 0) gates.emplace_back(gate_number_of(kind), kind_name(kind));
    }
    std::sort(gates.begin(), gates.end());
    std::string text = "0 none";
    for (const auto& [gate, name] : gates) {
        text.push_back(',');
        text.append(std::to_string(gate));
        text.push_back(' ');
        text.append(name);
    }
    return text;
}

std::string phase_indices_text() {
    std::vector<std::pair<int, std::string_view>> indices;
    for (std::size_t kind = 0; kind < label_kinds; ++kind) {
        indices.emplace_back(phase_index_of(kind), kind_name(kind));
    }
    // The loop goes by kind, so sorting is what puts the pairs in the order of their numbers.
    std::sort(indices.begin(), indices.end());
    std::string text;
    for (const auto& [index, name] : indices) {
        if (!text.empty()) text.push_back(',');
        text.append(std::to_string(index));
        text.push_back(' ');
        text.append(name);
    }
    return text;
}
