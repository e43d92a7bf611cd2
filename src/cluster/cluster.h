// The clustering step: HDBSCAN labels for every event.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "cluster/hdbscan.h"
#include "conditioned_matrix.h"
#include "feature_table.h"

// The minimum cluster size for n events by d parameters: the integer square
// root of n*d, taken in double precision and truncated.
std::size_t min_cluster_size(std::size_t n, std::size_t d);

// The minimum cluster size m of the run: the one it chose
// (`table.min_cluster_size`), else min_cluster_size of the events that the
// doublet gate left (`table.doublet`) by the parameters.
std::size_t run_min_cluster_size(const FeatureTable& table);

// Takes the run's minimum cluster size, prints "\tClustering...", clusters the
// events of `matrix` and writes one label per event into `table.labels`:
// 0..k-1 for the clusters, -1 noise, -3 a row with a missing value (and a
// doublet's). Throws RunFailure when the minimum cluster size is below 2 or
// above the number of clusterable events, naming --min-cluster-size when the
// run chose it. `observer`, when given, is told each step of the
// clustering as it finishes.
void cluster(const ConditionedMatrix& matrix, FeatureTable& table, std::ostream& out,
             const StepObserver& observer = {});

// The same, taking the matrix over (it is left empty), so that its values are
// not held twice while the clustering runs.
void cluster(ConditionedMatrix&& matrix, FeatureTable& table, std::ostream& out,
             const StepObserver& observer = {});

// The same for conditioned events, whose matrix may hold the distinct rows of
// equal events only: every event gets the label of its row, the very label
// that clustering the matrix of every event gives it.
void cluster(ConditionedEvents&& events, FeatureTable& table, std::ostream& out,
             const StepObserver& observer = {});
