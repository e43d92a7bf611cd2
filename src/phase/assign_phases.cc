#include "phase/assign_phases.h"

#include <algorithm>
#include <cstddef>

#include "cluster_label.h"
#include "parameter_roles.h"
#include "phase/cluster_means.h"

namespace {

constexpr std::size_t dna = position_of(Role::dna);
constexpr std::size_t s_marker = position_of(Role::s_marker);
constexpr std::size_t mitosis = position_of(Role::mitosis);
// The tree tests the mitosis marker only when the selection ends with it: a
// parameter for every role and none past them.
constexpr std::size_t every_role = role_count;
static_assert(mitosis + 1 == every_role, "the mitosis split needs the mitosis marker last");

// The one-or-largest rule on candidates given by their labels.
void label_one_or_largest(const std::vector<int>& clusters, const std::vector<int>& candidates,
                          Phase single_label, Phase other_label, LabelPhaseDict& label_phase_dict) {
    if (candidates.empty()) return;
    if (candidates.size() == 1) {
        label_phase_dict[candidates.front()] = single_label;
        return;
    }
    label_largest_cluster(clusters, candidates, single_label, other_label, label_phase_dict);
}

// The places in `group` of the members whose mean of `param` lies strictly below
// (`below` true) or strictly above the overall mean.
std::vector<std::size_t> side_of(const std::vector<int>& group, const ClusterMeans& means,
                                 std::size_t param, bool below) {
    std::vector<std::size_t> places;
    const double overall = means.overall[param];
    for (std::size_t p = 0; p < group.size(); ++p) {
        const double mean = means.cluster(group[p], param);
        if (below ? mean < overall : mean > overall) places.push_back(p);
    }
    return places;
}

// The decision tree: S-negative and S-positive groups by the S mean, then the
// DNA sides within a group of several, and with a parameter for every role
// and none more the mitosis split of the right-hand S-negative side.
void name_clusters(const std::vector<int>& clusters, const ClusterMeans& means, int num_clusters,
                   std::size_t num_params, LabelPhaseDict& label_phase_dict) {
    std::vector<int> s_neg;
    std::vector<int> s_pos;
    const double overall_s = means.overall[s_marker];
    for (int label = 0; label < num_clusters; ++label) {
        const double s = means.cluster(label, s_marker);
        if (s < overall_s) s_neg.push_back(label);
        if (s > overall_s) s_pos.push_back(label);
    }

    if (s_neg.size() == 1) {
        label_phase_dict[s_neg.front()] = Phase::g1_2;
    } else if (s_neg.size() >= 2) {
        const std::vector<std::size_t> left_s_neg = side_of(s_neg, means, dna, true);
        label_subclusters(clusters, s_neg, left_s_neg, Phase::g1, Phase::other, label_phase_dict);
        const std::vector<std::size_t> right_s_neg = side_of(s_neg, means, dna, false);
        if (num_params == s_marker + 1) {
            label_subclusters(clusters, s_neg, right_s_neg, Phase::g2m, Phase::other,
                              label_phase_dict);
        } else if (num_params == every_role) {
            const double overall_m = means.overall[mitosis];
            std::vector<int> m_pos;
            std::vector<int> m_neg;
            for (std::size_t place : right_s_neg) {
                const int label = s_neg[place];
                const double m = means.cluster(label, mitosis);
                if (m > overall_m) m_pos.push_back(label);
                if (m < overall_m) m_neg.push_back(label);
            }
            label_one_or_largest(clusters, m_pos, Phase::m, Phase::other, label_phase_dict);
            label_one_or_largest(clusters, m_neg, Phase::g2, Phase::other, label_phase_dict);
        }
        // Parameters past the roles: the right-hand S-negative side stays unnamed.
    }

    if (s_pos.size() == 1) {
        label_phase_dict[s_pos.front()] = Phase::s;
    } else if (s_pos.size() >= 2) {
        const std::vector<std::size_t> left_s_pos = side_of(s_pos, means, dna, true);
        label_subclusters(clusters, s_pos, left_s_pos, Phase::s_early, Phase::other,
                          label_phase_dict);
        const std::vector<std::size_t> right_s_pos = side_of(s_pos, means, dna, false);
        label_subclusters(clusters, s_pos, right_s_pos, Phase::s_late, Phase::other,
                          label_phase_dict);
    }
}

}  // namespace

LabelPhaseDict& label_subclusters(const std::vector<int>& clusters,
                                  const std::vector<int>& super_cluster,
                                  const std::vector<std::size_t>& sub_clusters, Phase single_label,
                                  Phase other_label, LabelPhaseDict& label_phase_dict) {
    std::vector<int> candidates;
    candidates.reserve(sub_clusters.size());
    for (std::size_t place : sub_clusters) candidates.push_back(super_cluster[place]);
    label_one_or_largest(clusters, candidates, single_label, other_label, label_phase_dict);
    return label_phase_dict;
}

LabelPhaseDict& label_largest_cluster(const std::vector<int>& clusters,
                                      const std::vector<int>& sub_clusters, Phase correct_label,
                                      Phase other_label, LabelPhaseDict& label_phase_dict) {
    if (sub_clusters.empty()) return label_phase_dict;
    std::vector<std::size_t> clust_sizes;
    clust_sizes.reserve(sub_clusters.size());
    for (int label : sub_clusters) {
        label_phase_dict[label] = other_label;
        clust_sizes.push_back(
            static_cast<std::size_t>(std::count(clusters.begin(), clusters.end(), label)));
    }
    // max_element returns the first of equally large sizes: the lowest label wins.
    const auto largest = std::max_element(clust_sizes.begin(), clust_sizes.end());
    label_phase_dict[sub_clusters[static_cast<std::size_t>(largest - clust_sizes.begin())]] =
        correct_label;
    return label_phase_dict;
}

void assign_phases(FeatureTable& table, const std::vector<std::string>& feature_names) {
    // The parameter count decides the branch of the tree; the roles come from
    // the positions of the columns in the table, never from their names.
    const std::size_t num_params = feature_names.size();

    std::vector<int> clusters;
    int num_clusters = 0;
    for (int label : table.labels) {
        if (!in_a_cluster(label)) continue;
        clusters.push_back(label);
        // The labels run from 0 without gaps, so the largest gives the count.
        num_clusters = std::max(num_clusters, label + 1);
    }

    LabelPhaseDict label_phase_dict;
    for (int label = 0; label < num_clusters; ++label) label_phase_dict[label] = std::nullopt;

    // The tree reads the DNA and S means, and the mitosis mean only with a
    // parameter for every role and none more.
    const std::size_t tested = num_params == every_role ? every_role : s_marker + 1;
    if (num_clusters > 0 && num_params > s_marker && table.params.size() >= tested) {
        const ClusterMeans means = cluster_means(table, tested);
        name_clusters(clusters, means, num_clusters, num_params, label_phase_dict);
    }

    std::vector<std::optional<Phase>> phase_of_label(static_cast<std::size_t>(num_clusters));
    for (const auto& [label, phase] : label_phase_dict) {
        phase_of_label[static_cast<std::size_t>(label)] = phase;
    }
    table.phase.assign(table.labels.size(), std::nullopt);
    for (std::size_t i = 0; i < table.labels.size(); ++i) {
        const int label = table.labels[i];
        table.phase[i] = in_a_cluster(label) ? phase_of_label[static_cast<std::size_t>(label)]
                                             : std::optional<Phase>(Phase::outliers);
    }
}
