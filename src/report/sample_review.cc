/*
 * Builds the one review that the report's warnings and figures rest on. The DNA values are taken
 * out first; the statistics, the profile and the main DNA model are then worked out side by side.
 * The second model needs both the statistics and the S-negative marks, so it waits for them, and
 * the checks wait for everything before them. The warnings come last, from the finished checks.
 */
#include "report/sample_review.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "parallel/for_each_index.h"
#include "parameter_roles.h"
#include "phase_family.h"
#include "report/column_values.h"
#include "report/cycle_checks.h"
#include "report/population_style.h"

namespace {

bool has_g2_population(const SampleStatistics& stats) {
    for (Phase phase : family_phases(PhaseFamily::g2)) {
        if (find_population(stats, population_kind(phase)) != nullptr) return true;
    }
    return false;
}

}  // namespace

std::optional<ModelFractions> model_fractions(const SampleReview& review) {
    if (review.model.status != DnaModelStatus::fitted) return std::nullopt;
    return ModelFractions{review.model.g1_percent, review.model.s_percent,
                          review.model.g2m_percent};
}

std::vector<double> dna_values(const FeatureTable& table) {
    std::vector<double> values;
    if (table.params.empty()) return values;
    visit_column_values(table.params[position_of(Role::dna)], [&](const auto& column) {
        values.reserve(column.size());
        for (const auto& value : column) values.push_back(static_cast<double>(value));
    });
    // The doublet gate's events are no cells: missing to the model, as to clustering.
    for (std::size_t i = 0; i < table.doublet.size() && i < values.size(); ++i) {
        if (table.doublet[i] != 0) values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    return values;
}

SampleReview review_sample(const FeatureTable& table) {
    SampleReview review;
    const std::vector<double> dna = dna_values(table);
    // Three independent parts, side by side.
    parallel_for_each_index(3, 1, [&](std::size_t part) {
        // Each part writes a different member of the review and only reads the table and the DNA
        // values, so they need no lock.
        switch (part) {
            case 0: review.stats = sample_statistics(table); break;
            case 1: review.profile = cycle_profile(table); break;
            default: review.model = fit_dna_model(dna); break;
        }
    });
    // Without clusters, or once a G2 family phase is named, there is no unclaimed peak to look for
    // and the second fit is skipped.
    if (review.stats.clusters > 0 && !has_g2_population(review.stats) &&
        !review.profile.s_negative.empty()) {
        review.s_negative_model = fit_dna_model(dna, review.profile.s_negative);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do. It must
    // follow the fit above, which reads the marks.
    std::vector<std::uint8_t>().swap(review.profile.s_negative);

    review.checks =
        cycle_checks(review.stats, review.profile, review.model, review.s_negative_model);
    std::vector<CheckOutcome> statistics = statistics_checks(review.stats, review.profile);
    review.checks.insert(review.checks.end(), std::make_move_iterator(statistics.begin()),
                         std::make_move_iterator(statistics.end()));
    // Without a mitosis marker the G2 family holds the M cells: a doubt
    // about M is one about G2M.
    if (review.stats.parameter_names.size() < role_count) {
        for (CheckOutcome& check : review.checks) {
            std::vector<PhaseFamily>& phases = check.warning.phases;
            for (PhaseFamily& family : phases) {
                if (family == PhaseFamily::m) family = PhaseFamily::g2;
            }
            // unique drops only equal neighbours, so the sort comes first: G2 and M become G2 and
            // G2, then one G2.
            std::sort(phases.begin(), phases.end());
            phases.erase(std::unique(phases.begin(), phases.end()), phases.end());
        }
    }
    // Taken after the renaming above, so that the warnings carry the same families as the checks.
    review.warnings = warnings_of(review.checks);
    return review;
}
