#include "output/results.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>
#include <utility>

#include "output/csv_field.h"
#include "output/output_csv.h"
#include "output/result_file.h"

namespace {

struct PhaseGate {
    Phase phase;
    int gate;
};

// Gate number per phase. "G1/2", "S-early" and "S-late" have none and are
// written as their names.
constexpr PhaseGate phase_gate_dict[] = {
    {Phase::g1, 1000},       {Phase::g2m, 2000}, {Phase::s, 3000}, {Phase::other, 5000},
    {Phase::outliers, 6000}, {Phase::g2, 7000},  {Phase::m, 8000},
};

// Events per phase, indexed by the phase's value; events without a phase are not counted.
std::array<std::size_t, phase_kinds> phase_counts(const std::vector<std::optional<Phase>>& phases) {
    std::array<std::size_t, phase_kinds> counts{};
    for (const std::optional<Phase>& phase : phases) {
        if (phase) ++counts[static_cast<std::size_t>(*phase)];
    }
    return counts;
}

}  // namespace

DerivedValue derived_value_of(Phase phase) {
    for (const PhaseGate& row : phase_gate_dict) {
        if (row.phase == phase) return row.gate;
    }
    return phase_name(phase);
}

void add_derived_column(FeatureTable& table, const std::string& derived_param) {
    DerivedColumn& derived = table.derived;
    for (std::size_t i = 0; i < phase_kinds; ++i)
        derived.value_of_phase[i] = derived_value_of(phase_at(i));

    table.derived_name = derived_param;
    derived.codes.assign(table.phase.size(), 0);
    for (std::size_t i = 0; i < table.phase.size(); ++i) {
        const std::optional<Phase>& phase = table.phase[i];
        if (phase)
            derived.codes[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(*phase) + 1);
    }
}

void add_event_numbers(FeatureTable& table, const Column& event_num_col) {
    table.event_numbers = event_num_col;
}

void add_event_numbers(FeatureTable& table, Column&& event_num_col) {
    table.event_numbers = std::move(event_num_col);
}

void print_phase_count(const FeatureTable& table, std::ostream& out) {
    std::array<std::size_t, phase_kinds> counts = phase_counts(table.phase);
    std::vector<Phase> present;
    for (std::size_t i = 0; i < phase_kinds; ++i) {
        if (counts[i] > 0) present.push_back(phase_at(i));
    }
    // Largest count first; equal counts by name, in code-point order.
    std::sort(present.begin(), present.end(), [&](Phase a, Phase b) {
        std::size_t count_a = counts[static_cast<std::size_t>(a)];
        std::size_t count_b = counts[static_cast<std::size_t>(b)];
        if (count_a != count_b) return count_a > count_b;
        return phase_name(a) < phase_name(b);
    });
    for (Phase phase : present) {
        out << phase_name(phase) << '\t' << counts[static_cast<std::size_t>(phase)] << '\n';
    }
}

void write_output_csv(const FeatureTable& table, const std::string& path) {
    write_result_file(
        path, [&](const ResultPieceSink& put) { return write_output_csv_pieces(table, put); },
        "output CSV");
}

void write_population_list(const FeatureTable& table, const std::string& path) {
    std::array<std::size_t, phase_kinds> counts = phase_counts(table.phase);
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < phase_kinds; ++i) {
        if (counts[i] > 0) names.push_back(phase_name(phase_at(i)));
    }
    // std::string_view compares bytes as unsigned, which is code-point order for UTF-8.
    std::sort(names.begin(), names.end());
    std::string text;
    for (std::string_view name : names) {
        append_csv_field(text, name);
        text.push_back('\n');
    }
    write_result_file(path, text, "population list");
}
