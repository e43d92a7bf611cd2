#include "report/cycle_checks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "parameter_roles.h"
#include "report/population_style.h"
#include "report/report_number.h"

namespace {

constexpr const char* dash = "\xE2\x80\x93";

std::string events_of(std::size_t n) { return format_count(n) + (n == 1 ? " event" : " events"); }

double percent(double part, double whole) { return whole > 0.0 ? 100.0 * part / whole : 0.0; }

std::string parameter_name(const SampleStatistics& stats, Role role) {
    const std::size_t j = position_of(role);
    return j < stats.parameter_names.size() ? stats.parameter_names[j] : std::string();
}

// "+3.9" or "-2.4" (with a minus sign).
std::string signed_points(double x) {
    const std::string text = format_fixed(std::fabs(x), 1);
    if (text == "0.0") return text;
    return (x < 0.0 ? "\xE2\x88\x92" : "+") + text;
}

void add_family(std::vector<PhaseFamily>& families, PhaseFamily family) {
    if (std::find(families.begin(), families.end(), family) == families.end()) {
        families.push_back(family);
    }
}

void add_families(std::vector<PhaseFamily>& families, const std::vector<PhaseFamily>& more) {
    for (PhaseFamily family : more) add_family(families, family);
}

std::vector<PhaseFamily> in_cycle_order(std::vector<PhaseFamily> families) {
    std::sort(families.begin(), families.end());
    return families;
}

// The selected parameters with their roles: "DNA content FSC-A, S-phase
// marker EdU-A and mitosis marker pH3-A".
std::string selection_text(const SampleStatistics& stats) {
    std::string text;
    const std::size_t named = std::min(stats.parameter_names.size(), role_count);
    for (std::size_t j = 0; j < named; ++j) {
        if (j > 0) text += j + 1 == named ? " and " : ", ";
        text += std::string(role_long_name(*role_at(j))) + " " + stats.parameter_names[j];
    }
    return text;
}

// The model's fractions in words: "G1 51.4%, S 35.1% and G2M 13.5%".
std::string model_fractions(const DnaModel& model) {
    return "G1 " + format_percent(model.g1_percent) + ", S " + format_percent(model.s_percent) +
           " and G2M " + format_percent(model.g2m_percent);
}

CheckOutcome passed(std::string_view name, std::string detail) {
    return {name, CheckResult::passed, std::move(detail), {}};
}

CheckOutcome not_made(std::string_view name, std::string why) {
    return {name, CheckResult::not_made, std::move(why), {}};
}

CheckOutcome warned(std::string_view name, ReportWarning warning) {
    warning.phases = in_cycle_order(std::move(warning.phases));
    return {name, CheckResult::warned, "", std::move(warning)};
}

bool has(const SampleStatistics& stats, Phase phase) {
    return find_population(stats, population_kind(phase)) != nullptr;
}

bool has_family(const SampleStatistics& stats, PhaseFamily family) {
    for (Phase phase : family_phases(family)) {
        if (has(stats, phase)) return true;
    }
    return false;
}

bool fitted(const DnaModel& model) { return model.status == DnaModelStatus::fitted; }

CheckOutcome cell_cycle_check(const SampleStatistics& stats, const DnaModel& model) {
    constexpr std::string_view name = "Cell-cycle selection";
    const double g1 = family_percent(stats, PhaseFamily::g1);
    const double s = family_percent(stats, PhaseFamily::s);
    const double g2 = family_percent(stats, PhaseFamily::g2);
    const bool pair = fitted(model) && model.g1_percent >= peak_pair_min_percent &&
                      model.g2m_percent >= peak_pair_min_percent;
    const bool cycling = stats.classified > 0 && g1 >= cycling_g1_low_percent &&
                         g1 <= cycling_g1_high_percent && s <= cycling_s_high_percent &&
                         g2 >= cycling_g2_low_percent;
    const std::string g2_name = stats.parameter_names.size() < role_count ? "G2M" : "G2";
    const std::string fractions = "G1 " + format_percent(g1) + ", S " + format_percent(s) +
                                  " and " + g2_name + " " + format_percent(g2) +
                                  " of the classified events";
    if (pair) {
        return passed(name, "DNA peaks at 1 : " + format_fixed(model.g2_g1_ratio, 2) + " (G1 " +
                                format_percent(model.g1_percent) + ", G2M " +
                                format_percent(model.g2m_percent) + " by the DNA model)");
    }
    if (cycling) {
        return passed(name,
                      fractions + ", as in a cycling sample (the DNA shows no pair of peaks)");
    }
    std::string peaks = "The DNA parameter (" + parameter_name(stats, Role::dna) +
                        ") shows no pair of peaks at 1 : 2 for G1 and G2";
    if (fitted(model)) {
        peaks += " (the DNA model puts " + format_percent(model.g1_percent) +
                 " in its G1 peak and " + format_percent(model.g2m_percent) + " in its G2M peak)";
    } else {
        peaks += " (" + model.reason + ")";
    }
    return warned(
        name,
        {"not-cell-cycle",
         peaks + ", and " +
             (stats.classified == 0 ? std::string("no event was classified")
                                    : "the classified events are " + fractions) +
             ", outside what a cycling sample shows (G1 " +
             format_fixed(cycling_g1_low_percent, 0) + dash +
             format_fixed(cycling_g1_high_percent, 0) + "%, S at most " +
             format_fixed(cycling_s_high_percent, 0) +
             "%). The selected parameters may be the wrong ones: " + selection_text(stats) + ".",
         "Select the area signal of the DNA stain first (DAPI, PI, Hoechst, DRAQ5), the S-phase "
         "marker second (EdU, BrdU) and the mitosis marker third (phospho-histone H3); scatter "
         "signals (FSC, SSC), widths and the time mark no phase.",
         every_phase});
}

CheckOutcome separation_check(const SampleStatistics& stats, const DnaModel& model,
                              const std::optional<DnaModel>& s_negative_model) {
    constexpr std::string_view name = "G1 and G2 apart";
    if (stats.clusters == 0) return not_made(name, "no cluster");
    const std::string advice =
        "Acquire more events, use a cleaner DNA stain (a narrower G1 peak), or a smaller minimum "
        "cluster size: " +
        smaller_min_cluster_size_advice(stats) +
        " Until then the DNA model's G1 and G2M fractions are the better estimate.";
    const std::string model_text =
        fitted(model) ? " The DNA model puts " + model_fractions(model) + " (G1 CV " +
                            format_percent(model.g1_cv) + ")."
                      : " The DNA model could not be fitted: " + model.reason + ".";
    if (const PopulationStatistics* both = find_population(stats, population_kind(Phase::g1_2))) {
        return warned(
            name, {"g1-g2-not-separated",
                   "G1 and G2 were not separated: one cluster holds both (named G1/2, " +
                       events_of(both->events) + ", " +
                       (both->percent_of_classified ? format_percent(*both->percent_of_classified)
                                                    : std::string(dash)) +
                       " of the classified events), so the sample has no G1, G2 or M fraction." +
                       model_text,
                   advice,
                   {PhaseFamily::g1, PhaseFamily::g2, PhaseFamily::m}});
    }
    const PopulationStatistics* g1 = find_population(stats, population_kind(Phase::g1));
    if (!has_family(stats, PhaseFamily::g2)) {
        if (s_negative_model && fitted(*s_negative_model) &&
            s_negative_model->g2m_percent >= second_peak_min_percent) {
            // A cluster named M as large as half the peak holds it: whether
            // those are M cells is the next checks'.
            const double peak_events =
                static_cast<double>(s_negative_model->events - s_negative_model->events_piled_up) *
                s_negative_model->g2m_percent / 100.0;
            const PopulationStatistics* m_row = find_population(stats, population_kind(Phase::m));
            if (m_row != nullptr && static_cast<double>(m_row->events) >= 0.5 * peak_events) {
                return passed(name,
                              "no G2 population; the cluster named M holds the second DNA "
                              "peak of the S-negative events");
            }
            return warned(
                name,
                {"g1-g2-not-separated",
                 "No cluster holds the G2 cells: the DNA of the S-negative events has a second "
                 "peak at " +
                     format_fixed(s_negative_model->g2_g1_ratio, 2) + " times the first, holding " +
                     format_percent(s_negative_model->g2m_percent) +
                     " of them, but no cluster was named G2 or G2M." + model_text,
                 advice,
                 {PhaseFamily::g1, PhaseFamily::g2, PhaseFamily::m}});
        }
        return passed(name, "no G2 population, and the S-negative events show no second DNA peak");
    }
    if (g1 == nullptr) return not_made(name, "no G1 population");
    const PopulationStatistics* g2 = find_population(stats, population_kind(Phase::g2));
    if (g2 == nullptr) g2 = find_population(stats, population_kind(Phase::g2m));
    return passed(name, "G1 at DNA " + format_value(g1->dna.mean) + ", " +
                            std::string(population_label(g2->kind)) + " at " +
                            format_value(g2->dna.mean));
}

std::string mitosis_not_made(const SampleStatistics& stats) {
    if (stats.parameter_names.size() < role_count) return "no mitosis marker selected";
    if (stats.parameter_names.size() > role_count) {
        return "with more than three parameters, naming does not test the mitosis marker";
    }
    return "no cluster";
}

CheckOutcome m_high_check(const SampleStatistics& stats, const CycleProfile& profile) {
    constexpr std::string_view name = "M above G2 in the mitosis marker";
    if (!profile.mitosis) return not_made(name, mitosis_not_made(stats));
    const MitosisProfile& m = *profile.mitosis;
    const PopulationStatistics* m_row = find_population(stats, population_kind(Phase::m));
    if (m_row == nullptr || m.m_events == 0) return not_made(name, "no cluster named M");
    if (m.reference.empty()) return not_made(name, "too few S-negative events to compare with");
    const std::string against = "the " + format_fixed(100.0 * mitosis_reference_quantile, 0) +
                                "th percentile of " + m.reference + " (" +
                                format_value(m.reference_high) + ")";
    if (m.m_median > m.reference_high) {
        return passed(name, "M median " + format_value(m.m_median) + " above " + against);
    }
    const std::string share = m_row->percent_of_classified
                                  ? format_percent(*m_row->percent_of_classified)
                                  : std::string(dash);
    return warned(
        name,
        {"m-not-high",
         "The cluster named M (" + events_of(m_row->events) + ", " + share +
             " of the classified events) does not stand above " + m.reference +
             " in the mitosis marker (" + parameter_name(stats, Role::mitosis) + "): its median, " +
             format_value(m.m_median) + ", is not above " + against +
             ". It is probably G2 cells: the M fraction (" + share +
             ") is not reliable, and G2 is short by as much.",
         "In the mitosis marker against DNA figure, M cells lie well above the G2 cells at twice "
         "the G1 DNA. Mitotic cells fewer than the minimum cluster size (m = " +
             format_count(stats.min_cluster_size) +
             ") end as outliers, and the G2 cluster takes the name M when its mean lies above the "
             "mean of all clustered events (the line in that figure). Acquire more events.",
         {PhaseFamily::g2, PhaseFamily::m}});
}

CheckOutcome m_marker_check(const SampleStatistics& stats, const CycleProfile& profile) {
    constexpr std::string_view name = "M against the mitosis-high events";
    if (!profile.mitosis) return not_made(name, mitosis_not_made(stats));
    const MitosisProfile& m = *profile.mitosis;
    if (!m.high_threshold || m.with_value == 0) {
        return not_made(name, "too few G1 events to place the mitosis marker's negative level");
    }
    const double m_percent = family_percent(stats, PhaseFamily::m);
    const double high_percent =
        percent(static_cast<double>(m.high_events), static_cast<double>(m.with_value));
    const double difference = m_percent - high_percent;
    const std::string threshold = format_value(*m.high_threshold);
    if (std::fabs(difference) <= m_marker_difference_points) {
        return passed(name, "M " + format_percent(m_percent) + ", mitosis-high events " +
                                format_percent(high_percent) + " (above " + threshold +
                                "); at most " + format_fixed(m_marker_difference_points, 0) +
                                " points apart");
    }
    std::string where;
    const std::size_t outside = m.high_events - m.high_in_m;
    if (difference < 0.0) {
        where = " " + format_count(outside) + " of them are not in the M population.";
    } else {
        where = " The M population holds events with a low mitosis marker.";
    }
    std::vector<PhaseFamily> phases{PhaseFamily::m};
    if (difference > 0.0) phases.push_back(PhaseFamily::g2);
    return warned(
        name,
        {"m-marker-differs",
         format_percent(high_percent) + " of the events (" + format_count(m.high_events) +
             ") have a high mitosis marker (" + parameter_name(stats, Role::mitosis) + " above " +
             threshold + ", beyond where the G1 cells end), but the M fraction is " +
             format_percent(m_percent) + "." + where,
         "Look at the mitosis marker against DNA figure: the mitosis-high events are the M cells. "
         "Mitotic cells fewer than the minimum cluster size (m = " +
             format_count(stats.min_cluster_size) + ") end as outliers (" +
             smaller_min_cluster_size_advice(stats) +
             ") and a G2 cluster can take the name M. Here the share of mitosis-high events is "
             "the better estimate of the M fraction.",
         std::move(phases)});
}

CheckOutcome saturation_check(const SampleStatistics& stats, const CycleProfile& profile) {
    constexpr std::string_view name = "Saturation";
    if (stats.events == 0 || profile.tops.empty()) return not_made(name, "no events");
    const double events = static_cast<double>(stats.events);
    double largest_share = 0.0;
    std::size_t largest_at = 0;
    std::string listed;
    for (std::size_t j = 0; j < profile.tops.size(); ++j) {
        const ParameterTop& top = profile.tops[j];
        const double share = percent(static_cast<double>(top.saturated), events);
        if (share > largest_share) {
            largest_share = share;
            largest_at = j;
        }
        if (top.saturated == 0 || share <= saturated_limit_percent) continue;
        if (!listed.empty()) listed += ", ";
        const bool at_range = top.at_range_top > 0;
        listed += stats.parameter_names[j] + ": " + format_count(top.saturated) + " (" +
                  format_percent(share) + ") at " +
                  format_value(at_range ? *top.range_top : *top.largest) +
                  (at_range ? " ($PnR \xE2\x88\x92 1)" : "");
    }
    std::string took;
    std::vector<PhaseFamily> phases;
    for (const ClusterProfile& cluster : profile.clusters) {
        if (cluster.events == 0) continue;
        const double share =
            static_cast<double>(cluster.saturated) / static_cast<double>(cluster.events);
        if (share > saturated_cluster_share) {
            took += " A cluster named " + std::string(population_label(cluster.kind)) + " (" +
                    events_of(cluster.events) + ") consists mostly (" +
                    format_percent(100.0 * share) +
                    ") of such events: those events took the name " +
                    std::string(population_label(cluster.kind)) + ".";
            add_families(phases, cluster_families(profile, cluster));
        } else if (100.0 * static_cast<double>(cluster.saturated) >
                   saturated_limit_percent *
                       static_cast<double>(std::max<std::size_t>(1, stats.classified))) {
            add_families(phases, cluster_families(profile, cluster));
        }
    }
    if (listed.empty() && took.empty()) {
        const std::string limit = "; at most " + format_fixed(saturated_limit_percent, 1) + "%";
        if (largest_share == 0.0)
            return passed(name, "no events piled at a parameter's top" + limit);
        return passed(name, events_of(profile.tops[largest_at].saturated) + " (" +
                                format_percent(largest_share) + ") at the top of " +
                                stats.parameter_names[largest_at] + limit);
    }
    std::string text =
        events_of(profile.saturated_events) + " (" +
        format_percent(percent(static_cast<double>(profile.saturated_events), events)) +
        " of all) sit at the top of a selected parameter's scale";
    if (!listed.empty()) text += " (" + listed + ")";
    text += ": the detector was saturated, and these events carry no true value." + took;
    return warned(
        name,
        {"saturation", text,
         "Lower the detector's voltage or gain for the saturated channel, or leave out the events "
         "at its maximum before the export (a gate in the host). A cluster of saturated events "
         "takes a phase name from the real population, which then ends as Other.",
         std::move(phases)});
}

CheckOutcome model_check(const SampleStatistics& stats, const DnaModel& model) {
    constexpr std::string_view name = "DNA model against the clusters";
    if (!fitted(model)) return not_made(name, "no DNA model: " + model.reason);
    if (stats.classified == 0) return not_made(name, "no event classified");
    // G1 and G2M are compared where the clusters give both; S always.
    const bool g1_g2 = has(stats, Phase::g1) && has_family(stats, PhaseFamily::g2);
    struct Part {
        const char* label;
        double model;
        double clusters;
        std::vector<PhaseFamily> families;
    };
    const bool mitosis = stats.parameter_names.size() == role_count;
    std::vector<PhaseFamily> g2m_families{PhaseFamily::g2};
    if (mitosis) g2m_families.push_back(PhaseFamily::m);
    const Part parts[] = {
        {"G1", model.g1_percent, family_percent(stats, PhaseFamily::g1), {PhaseFamily::g1}},
        {"S", model.s_percent, family_percent(stats, PhaseFamily::s), {PhaseFamily::s}},
        {"G2M", model.g2m_percent,
         family_percent(stats, PhaseFamily::g2) + family_percent(stats, PhaseFamily::m),
         g2m_families},
    };
    const double limit_points = model_difference_limit(model.events - model.events_piled_up);
    double largest = 0.0;
    std::string all;
    std::string apart;
    std::vector<PhaseFamily> phases;
    for (const Part& part : parts) {
        if (!g1_g2 && part.families.front() != PhaseFamily::s) continue;
        const double difference = part.model - part.clusters;
        largest = std::max(largest, std::fabs(difference));
        if (!all.empty()) all += ", ";
        all += std::string(part.label) + " " + signed_points(difference);
        if (std::fabs(difference) <= limit_points) continue;
        if (!apart.empty()) apart += "; ";
        apart += std::string(part.label) + " " + format_percent(part.model) +
                 " by the model against " + format_percent(part.clusters) + " by the clusters (" +
                 signed_points(difference) + " points)";
        add_families(phases, part.families);
    }
    const std::string limit = format_fixed(limit_points, 1);
    if (phases.empty()) {
        return passed(name, "within " + format_fixed(largest, 1) +
                                " points (model minus clusters: " + all + "); at most " + limit);
    }
    std::string text =
        "The DNA model and the clusters disagree by more than " + limit + " points: " + apart + ".";
    const double cluster_s = parts[1].clusters;
    if (model.s_percent >= 10.0 && cluster_s < model.s_percent / 2.0 && !has(stats, Phase::other)) {
        text += " The clusters find few S cells: the S marker (" +
                parameter_name(stats, Role::s_marker) + ") may not mark S-phase cells.";
    }
    return warned(
        name,
        {"dna-model-differs", text,
         "The model sees the DNA content alone: a G1 and a G2 peak and S between them. Trust the "
         "clusters when the S marker figure shows distinct groups and no other check doubts them: "
         "the S marker tells S cells from G1 and G2 cells where their DNA overlaps, which the DNA "
         "histogram cannot (the model counts S cells within a peak's spread as G1 or G2). Trust "
         "the model when the clusters are in doubt (a population split off as Other, many "
         "outliers, an S marker that does not separate S cells) and its fit is good: a reduced "
         "chi-square near 1 (here " +
             format_fixed(model.reduced_chi_square, 2) +
             "), thousands of events and a G1 CV under " + format_fixed(g1_cv_limit_percent, 0) +
             "% (here " + format_percent(model.g1_cv) + ").",
         std::move(phases)});
}

}  // namespace

double model_difference_limit(std::size_t events) {
    return model_difference_points +
           model_spread_allowance /
               std::sqrt(static_cast<double>(std::max<std::size_t>(1, events)));
}

double family_percent(const SampleStatistics& stats, PhaseFamily family) {
    if (stats.classified == 0) return 0.0;
    std::size_t events = 0;
    for (Phase phase : family_phases(family)) {
        if (const PopulationStatistics* p = find_population(stats, population_kind(phase))) {
            events += p->events;
        }
    }
    return percent(static_cast<double>(events), static_cast<double>(stats.classified));
}

std::vector<PhaseFamily> cluster_families(const CycleProfile& profile,
                                          const ClusterProfile& cluster) {
    if (cluster.kind == population_kind(Phase::g1_2)) return {PhaseFamily::g1, PhaseFamily::g2};
    for (PhaseFamily family : every_phase) {
        for (Phase phase : family_phases(family)) {
            if (cluster.kind == population_kind(phase)) return {family};
        }
    }
    return naming_side(profile, cluster);
}

std::vector<CheckOutcome> cycle_checks(const SampleStatistics& stats, const CycleProfile& profile,
                                       const DnaModel& model,
                                       const std::optional<DnaModel>& s_negative_model) {
    return {cell_cycle_check(stats, model),   separation_check(stats, model, s_negative_model),
            m_high_check(stats, profile),     m_marker_check(stats, profile),
            saturation_check(stats, profile), model_check(stats, model)};
}
