#include "cluster/hdbscan.h"

#include <algorithm>
#include <string>
#include <utility>

#include "cluster/condensed_tree.h"
#include "cluster/core_distances.h"
#include "cluster/distinct_points.h"
#include "cluster/kd_tree.h"
#include "cluster/label_points.h"
#include "cluster/merge_tree.h"
#include "cluster/point_set.h"
#include "cluster/select_clusters.h"
#include "cluster/spanning_tree.h"
#include "run_failure.h"

namespace {

constexpr std::size_t leaf_size = 32;

// Frees what `x` holds (assigning {} to a vector would keep its memory).
template <typename T>
void release(T& x) {
    x = T();
}

// The labels of `rows` matrix rows, of which `points` are the clusterable
// ones (each standing for its weight of events, when weighted).
std::vector<int> labels_of_points(PointSet points, std::size_t rows, std::size_t min_cluster_size,
                                  const StepObserver& observer) {
    auto done = [&](std::string_view step) {
        if (observer) observer(step);
    };
    if (min_cluster_size < 2) {
        throw RunFailure("clustering: the minimum cluster size " +
                         std::to_string(min_cluster_size) +
                         " is below 2 (too few events for the number of parameters)");
    }
    std::size_t events = points.size();
    if (!points.weight.empty()) {
        events = 0;
        for (std::uint32_t w : points.weight) events += w;
    }
    if (min_cluster_size > events) {
        throw RunFailure("clustering: only " + std::to_string(events) +
                         " events have a value for every parameter, fewer than the minimum "
                         "cluster size " +
                         std::to_string(min_cluster_size));
    }

    done("clusterable_points");
    // Equal events are searched as one point weighing them all.
    DistinctPoints distinct = fold_equal_points(points);
    done("distinct_points");

    // The searches run over the distinct points. The hierarchy is over every
    // point, numbered as in `points`, when each stands for one event; else
    // over the points that stand for several (equal events folded here or
    // before), each leaf holding its events.
    KdTree tree = build_kd_tree(distinct.folded() ? distinct.points : points, leaf_size);
    // The tree holds its own copy of the coordinates; the rest needs the rows only.
    release(points.coords);
    release(distinct.points.coords);
    done("kd_tree");
    std::vector<double> core = core_distances(tree, min_cluster_size);
    done("core_distances");
    std::vector<WeightedEdge> edges = mutual_reachability_spanning_tree(tree, core);
    done("spanning_tree");
    MergeTree merge;
    const bool held = distinct.folded() || !points.weight.empty();
    const PointSet& leaves = distinct.folded() ? distinct.points : points;
    if (held) {
        // Nothing in this hierarchy grows with the events folded.
        std::vector<double> core_of(tree.size());
        for (std::uint32_t pos = 0; pos < tree.size(); ++pos) core_of[tree.point[pos]] = core[pos];
        for (WeightedEdge& e : edges) e = {tree.point[e.a], tree.point[e.b], e.weight};
        release(core);
        release(tree);
        merge = build_merge_tree(core_of.size(), std::move(edges));
        hold_equal_points_in_leaves(merge, leaves.weight, core_of);
    } else {
        edges = spanning_tree_of_all_points(edges, tree, core, distinct, points.size());
        release(core);
        release(tree);
        merge = build_merge_tree(points.size(), std::move(edges));
    }
    done("merge_tree");
    std::vector<std::uint32_t> low = lowest_rows(merge, leaves);
    CondensedTree condensed = condense(merge, min_cluster_size);
    done("condense");
    std::vector<std::uint32_t> cluster_low(condensed.group.size());
    for (std::size_t c = 0; c < condensed.group.size(); ++c)
        cluster_low[c] = low[condensed.group[c]];
    std::vector<std::uint32_t> selected = select_clusters(condensed, cluster_low);
    std::sort(selected.begin(), selected.end(),
              [&](std::uint32_t a, std::uint32_t b) { return cluster_low[a] < cluster_low[b]; });
    done("select_clusters");

    std::vector<int> labels = distinct.folded()
                                  ? label_points(rows, selected, condensed, merge, points,
                                                 distinct.first, distinct.member)
                                  : label_points(rows, selected, condensed, merge, points);
    done("label_points");
    return labels;
}

}  // namespace

std::vector<int> hdbscan_labels(const ConditionedMatrix& matrix, std::size_t min_cluster_size,
                                const StepObserver& observer) {
    return labels_of_points(clusterable_points(matrix), matrix.rows, min_cluster_size, observer);
}

std::vector<int> hdbscan_labels(ConditionedMatrix&& matrix, std::size_t min_cluster_size,
                                const StepObserver& observer) {
    const std::size_t rows = matrix.rows;
    return labels_of_points(clusterable_points(std::move(matrix)), rows, min_cluster_size,
                            observer);
}

std::vector<int> hdbscan_labels(ConditionedMatrix&& matrix,
                                const std::vector<std::uint32_t>& weight,
                                std::size_t min_cluster_size, const StepObserver& observer) {
    const std::size_t rows = matrix.rows;
    PointSet points = clusterable_points(std::move(matrix));
    points.weight.reserve(points.size());
    for (std::uint32_t row : points.rows) points.weight.push_back(weight[row]);
    return labels_of_points(std::move(points), rows, min_cluster_size, observer);
}
