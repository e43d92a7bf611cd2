// Phase assignment: every cluster named after its cell-cycle phase.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "feature_table.h"

// Cluster label -> phase name; an empty entry is a cluster that no rule named.
using LabelPhaseDict = std::map<int, std::optional<Phase>>;

// Adds the `phase` column to `table` from its `labels` (0..k-1 clusters, -1
// outliers) and the raw parameter means, by parameter position.
void assign_phases(FeatureTable& table, const std::vector<std::string>& feature_names);
