#include "cluster/condensed_tree.h"

#include <utility>

CondensedTree condense(const MergeTree& tree, std::size_t min_cluster_size) {
    CondensedTree out;
    out.parent.push_back(-1);
    out.birth.push_back(0.0);
    out.stability.push_back(0.0);
    out.group.push_back(tree.root);

    std::vector<std::uint32_t> big;
    // Clusters are created parents first; walk each one down its own life.
    for (std::size_t c = 0; c < out.parent.size(); ++c) {
        std::uint32_t node = out.group[c];
        const double born = out.birth[c];
        double stability = 0.0;
        while (node >= tree.points) {
            const double lambda = density_level(tree.weight[node]);
            big.clear();
            std::uint32_t big_points = 0;
            for (const std::uint32_t* k = tree.children_begin(node); k != tree.children_end(node);
                 ++k) {
                // A leaf is never a cluster of its own: its points (one, or
                // equal points held together) leave the cluster here.
                if (*k >= tree.points && tree.size[*k] >= min_cluster_size) {
                    big.push_back(*k);
                    big_points += tree.size[*k];
                }
            }
            if (big.size() == 1) {
                // The cluster goes on as its one large part; the rest leave it here.
                stability +=
                    static_cast<double>(tree.size[node] - big_points) * level_gap(lambda, born);
                node = big[0];
                continue;
            }
            // Either it splits into several clusters or it falls apart: every
            // point leaves it here, into a child cluster or out of all clusters.
            stability += static_cast<double>(tree.size[node]) * level_gap(lambda, born);
            for (std::uint32_t child : big) {
                out.parent.push_back(static_cast<std::int32_t>(c));
                out.birth.push_back(lambda);
                out.stability.push_back(0.0);
                out.group.push_back(child);
            }
            break;
        }
        out.stability[c] = stability;
    }
    return out;
}
