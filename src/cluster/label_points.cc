#include "cluster/label_points.h"

#include <algorithm>

#include "cluster_label.h"

std::vector<std::uint32_t> lowest_rows(const MergeTree& merge, const PointSet& points) {
    std::vector<std::uint32_t> low(merge.node_count());
    for (std::size_t pos = 0; pos < merge.points; ++pos) low[pos] = points.rows[pos];
    for (std::size_t k = merge.node_count(); k-- > merge.points;) {
        std::uint32_t best = UINT32_MAX;
        for (const std::uint32_t* c = merge.children_begin(k); c != merge.children_end(k); ++c)
            best = std::min(best, low[*c]);
        low[k] = best;
    }
    return low;
}

namespace {

// Each node's label: that of the selected cluster above it, or the outlier mark.
std::vector<int> node_labels(const std::vector<std::uint32_t>& selected,
                             const CondensedTree& condensed, const MergeTree& merge) {
    // Each node takes the label of the selected cluster above it. Parents
    // come before their children in the merge tree's numbering, so one pass
    // in node order hands every label down, reading the children lists in
    // the order they are stored (a walk from each cluster would jump about
    // the tree). Selected clusters never hold one another.
    std::vector<int> node_label(merge.node_count(), outlier_label);
    for (std::size_t label = 0; label < selected.size(); ++label)
        node_label[condensed.group[selected[label]]] = static_cast<int>(label);
    for (std::size_t k = merge.points; k < merge.node_count(); ++k) {
        const int label = node_label[k];
        if (label == outlier_label) continue;
        for (const std::uint32_t* c = merge.children_begin(k); c != merge.children_end(k); ++c)
            node_label[*c] = label;
    }
    return node_label;
}

}  // namespace

std::vector<int> label_points(std::size_t rows, const std::vector<std::uint32_t>& selected,
                              const CondensedTree& condensed, const MergeTree& merge,
                              const PointSet& points) {
    const std::vector<int> node_label = node_labels(selected, condensed, merge);
    std::vector<int> labels(rows, missing_row_label);
    for (std::size_t p = 0; p < merge.points; ++p) labels[points.rows[p]] = node_label[p];
    return labels;
}

std::vector<int> label_points(std::size_t rows, const std::vector<std::uint32_t>& selected,
                              const CondensedTree& condensed, const MergeTree& merge,
                              const PointSet& points, const std::vector<std::uint32_t>& first,
                              const std::vector<std::uint32_t>& member) {
    const std::vector<int> node_label = node_labels(selected, condensed, merge);
    std::vector<int> labels(rows, missing_row_label);
    for (std::size_t k = 0; k < merge.points; ++k) {
        for (std::uint32_t j = first[k]; j < first[k + 1]; ++j)
            labels[points.rows[member[j]]] = node_label[k];
    }
    return labels;
}
