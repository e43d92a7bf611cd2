// The cluster label of an event: 0..k-1 name the clusters; a negative label
// is an event in no cluster.
#pragma once

// A clusterable event in no cluster; after clustering, the driver folds every
// event in no cluster into this one mark.
inline constexpr int outlier_label = -1;

// An event with a missing value, which clustering never sees.
inline constexpr int missing_row_label = -3;

constexpr bool in_a_cluster(int label) { return label >= 0; }
