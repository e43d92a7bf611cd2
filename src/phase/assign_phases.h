// Phase assignment: every cluster named after its cell-cycle phase.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "feature_table.h"

// Cluster label -> phase name; an empty entry is a cluster that no rule named.
using LabelPhaseDict = std::map<int, std::optional<Phase>>;

// Adds the `phase` column to `table` from its `labels` (0..k-1 clusters,
// any negative label an outlier) and the raw parameter means, by parameter
// position.
void assign_phases(FeatureTable& table, const std::vector<std::string>& feature_names);

// The one-or-largest rule on one side of a group. `clusters` holds the label of
// every clustered event (for the cluster sizes); `super_cluster` the ascending
// labels of the group; `sub_clusters` the candidates as ascending places in
// `super_cluster`. No candidate: nothing is written. One: it gets `single_label`.
// Several: label_largest_cluster decides. Updates `label_phase_dict` and returns it.
LabelPhaseDict& label_subclusters(const std::vector<int>& clusters,
                                  const std::vector<int>& super_cluster,
                                  const std::vector<std::size_t>& sub_clusters, Phase single_label,
                                  Phase other_label, LabelPhaseDict& label_phase_dict);

// Every candidate label of `sub_clusters` (ascending) gets `other_label`; then
// the candidate with the most events in `clusters` gets `correct_label`, the
// lowest label among equally large ones. Updates `label_phase_dict` and returns it.
LabelPhaseDict& label_largest_cluster(const std::vector<int>& clusters,
                                      const std::vector<int>& sub_clusters, Phase correct_label,
                                      Phase other_label, LabelPhaseDict& label_phase_dict);
