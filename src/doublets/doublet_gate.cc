/*
 * Marks events whose pulse is too long for their area. gate_doublets takes the last column off the
 * table, checks it and hands it with the DNA area to doublet_gate. That turns each event into a
 * log ratio, estimates the singlets' median and spread twice, the second time without the upper
 * tail, and flags the ratios above the resulting limit. Events without a usable ratio are held as
 * NaN and left out of the estimates.
 */
#include "doublets/doublet_gate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/error_text.h"
#include "doublets/pulse_measure.h"
#include "parallel/for_each_index.h"
#include "run_failure.h"
#include "run_settings.h"

namespace {

constexpr double no_ratio = std::numeric_limits<double>::quiet_NaN();

// The quantile of the below-mean-minus-one-SD share of a normal peak.
constexpr double low_quantile = 0.1587;

// Events per task of the ratio pass.
constexpr std::size_t block_events = 65536;

double value_at(const Column& column, std::size_t i) {
    switch (column.type) {
        case ColumnType::integer: return static_cast<double>(column.integers[i]);
        case ColumnType::floating: return column.doubles[i];
        case ColumnType::text: break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The p-th quantile of `values` (reordered), interpolated between the order
// statistics at rank (n - 1) p.
double quantile(std::vector<double>& values, double p) {
    // `values` must not be empty: the unsigned size() - 1 would wrap around.
    const double h = static_cast<double>(values.size() - 1) * p;
    const auto below = static_cast<std::size_t>(std::floor(h));
    // Selection leaves nothing smaller after position `below`, so the next order statistic is the
    // minimum of that tail and no full sort is needed. For 14 values and p = 0.1587 the rank is
    // 2.063: the third smallest plus 0.063 of the gap to the fourth.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below),
                     values.end());
    const double low = values[below];
    const double weight = h - std::floor(h);
    if (weight == 0.0 || below + 1 >= values.size()) return low;
    const double high =
        *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(below) + 1, values.end());
    return low + weight * (high - low);
}

struct Centre {
    double median;
    double spread;
};

// Median and lower spread of `values` (reordered).
Centre centre_of(std::vector<double>& values) {
    const double median = quantile(values, 0.5);
    // The floor keeps the spread from falling to 0 when most ratios are equal.
    const double spread = std::max(median - quantile(values, low_quantile), doublet_min_spread);
    return {median, spread};
}

std::string describe(const std::string& pattern, const std::string& column) {
    return "option --" + std::string(doublets_option) + " '" + error_text(pattern) +
           "': column \"" + error_text(column) + "\"";
}

}  // namespace

DoubletGate doublet_gate(const Column& area, Column pulse, PulseMeasure measure,
                         std::vector<std::uint8_t>& flags, double limit_spreads) {
    DoubletGate gate;
    gate.measure = measure;
    const std::size_t n = column_size(area);
    std::vector<double> ratio(n);
    // The block count is rounded up: 200000 events make 4 blocks, the last with 3392. Each task
    // writes its own range of `ratio`, so no locking is needed.
    parallel_for_each_index((n + block_events - 1) / block_events, 1, [&](std::size_t b) {
        const std::size_t end = std::min(n, (b + 1) * block_events);
        for (std::size_t i = b * block_events; i < end; ++i) {
            const double a = value_at(area, i);
            const double p = value_at(pulse, i);
            const bool judged = a > 0.0 && p > 0.0 && std::isfinite(a) && std::isfinite(p);
            ratio[i] = !judged                           ? no_ratio
                       : measure == PulseMeasure::height ? std::log(a / p)
                                                         : std::log(p);
        }
    });
    gate.pulse = std::move(pulse);
    // Sized before the early return, so that `flags` has an entry per event even when none is
    // judged.
    flags.assign(n, 0);

    std::vector<double> judged;
    judged.reserve(n);
    for (double r : ratio) {
        if (!std::isnan(r)) judged.push_back(r);
    }
    gate.judged = judged.size();
    if (judged.empty()) return gate;

    // A copy, because centre_of reorders its argument and the second pass goes through `judged`
    // again.
    std::vector<double> values = judged;
    const Centre first = centre_of(values);
    // With a limit_spreads of 0 or more the trim is not below the first median, so at least one
    // ratio is left for the second centre_of.
    const double trim = first.median + limit_spreads * first.spread;
    values.clear();
    for (double r : judged) {
        if (r <= trim) values.push_back(r);
    }
    const Centre singlets = centre_of(values);
    gate.median = singlets.median;
    gate.spread = singlets.spread;
    gate.limit = singlets.median + limit_spreads * singlets.spread;
    for (std::size_t i = 0; i < n; ++i) {
        // NaN compares false, so events without a ratio keep flag 0. With widths of 70, a spread
        // at the 1% floor and 4 spreads, the limit is ln 70 + 0.04: a width of 71 (0.014 above)
        // stays, 140 (0.69 above) is marked.
        if (ratio[i] > gate.limit) {
            flags[i] = 1;
            ++gate.doublets;
        }
    }
    return gate;
}

void gate_doublets(EventData& data, const std::string& pattern) {
    FeatureTable& table = data.table;
    // The column leaves the table and the names before any check, so both lists are already
    // shortened whichever way the function ends.
    Column pulse = std::move(table.params.back());
    table.params.pop_back();
    data.feature_names.pop_back();

    // Built before the pulse column is moved into the gate, as the last error message still needs
    // its name.
    const std::string named = describe(pattern, pulse.name);
    const Column& area = table.params[position_of(Role::dna)];
    // A DNA column of text ends the run in conditioning, which names it.
    if (area.type == ColumnType::text) return;
    if (pulse.name == area.name) {
        throw RunFailure(named +
                         " is the DNA column itself; give a pattern that finds the DNA "
                         "stain's height or width column, e.g. ^DAPI-H$");
    }
    if (pulse.type == ColumnType::text) {
        throw RunFailure(named + " holds text: \"" + error_text(pulse.first_text_value) +
                         "\" on line " + std::to_string(pulse.first_text_line) +
                         " of the input file");
    }
    const std::optional<PulseMeasure> measure = pulse_measure_of(pulse.name);
    if (!measure) {
        throw RunFailure(named +
                         " is named neither as a pulse height (a part H, Height or Peak, "
                         "as in DAPI-H) nor as a width (W, Width or Length, as in DAPI-W "
                         "or Event_length); give a pattern that finds the DNA stain's "
                         "height or width column");
    }
    table.doublet_gate = doublet_gate(area, std::move(pulse), *measure, table.doublet);
    if (table.doublet_gate->judged == 0) {
        throw RunFailure(named + ": no event has a DNA value and a " +
                         (*measure == PulseMeasure::height ? "height" : "width") +
                         " above 0, so no doublet can be told");
    }
}
