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

std::vector<int> label_points(std::size_t rows, const std::vector<std::uint32_t>& selected,
                              const CondensedTree& condensed, const MergeTree& merge,
                              const PointSet& points) {
    std::vector<int> labels(rows, missing_row_label);
    for (std::uint32_t row : points.rows) labels[row] = outlier_label;
    std::vector<std::uint32_t> stack;
    for (std::size_t label = 0; label < selected.size(); ++label) {
        stack.assign(1, condensed.group[selected[label]]);
        while (!stack.empty()) {
            std::uint32_t node = stack.back();
            stack.pop_back();
            if (node < merge.points) {
                labels[points.rows[node]] = static_cast<int>(label);
                continue;
            }
            stack.insert(stack.end(), merge.children_begin(node), merge.children_end(node));
        }
    }
    return labels;
}
