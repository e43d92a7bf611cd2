#include "cluster/merge_tree.h"

#include <algorithm>

#include "cluster/disjoint_set.h"

MergeTree build_merge_tree(std::size_t points, std::vector<WeightedEdge> edges) {
    // Binary dendrogram first: one node per edge, lightest first; node
    // points + e joins the groups of the e-th lightest edge.
    std::sort(edges.begin(), edges.end(), [](const WeightedEdge& x, const WeightedEdge& y) {
        return x.weight < y.weight;
    });
    const std::size_t binary_nodes = points + edges.size();
    std::vector<std::uint32_t> left(binary_nodes, 0), right(binary_nodes, 0);
    std::vector<double> weight(binary_nodes, 0.0);
    DisjointSet sets(points);
    std::vector<std::uint32_t> set_node(points);  // per root: the binary node of its set
    for (std::uint32_t i = 0; i < points; ++i) set_node[i] = i;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        std::uint32_t ra = sets.find(edges[e].a), rb = sets.find(edges[e].b);
        auto node = static_cast<std::uint32_t>(points + e);
        left[node] = set_node[ra];
        right[node] = set_node[rb];
        weight[node] = edges[e].weight;
        set_node[sets.join_roots(ra, rb)] = node;
    }

    // Fold each binary node into its parent when both have the same weight:
    // the children of a kept node are the nearest descendants of lighter
    // weight. Kept nodes are found parents first.
    std::vector<std::uint32_t> kept;              // binary id of each kept internal node
    std::vector<std::uint32_t> found_children;    // binary ids, grouped per kept node
    std::vector<std::uint32_t> found_first{0};
    std::vector<std::uint32_t> stack;
    if (binary_nodes > points) kept.push_back(static_cast<std::uint32_t>(binary_nodes - 1));
    for (std::size_t next = 0; next < kept.size(); ++next) {
        std::uint32_t top = kept[next];
        stack.assign(1, top);
        while (!stack.empty()) {
            std::uint32_t b = stack.back();
            stack.pop_back();
            for (std::uint32_t c : {right[b], left[b]}) {
                if (c >= points && weight[c] == weight[top]) {
                    stack.push_back(c);
                } else {
                    found_children.push_back(c);
                    if (c >= points) kept.push_back(c);
                }
            }
        }
        found_first.push_back(static_cast<std::uint32_t>(found_children.size()));
    }

    // Points keep their numbers 0..points-1; kept nodes follow in the order found.
    std::vector<std::uint32_t> renumber(binary_nodes);
    for (std::uint32_t i = 0; i < points; ++i) renumber[i] = i;
    for (std::size_t k = 0; k < kept.size(); ++k)
        renumber[kept[k]] = static_cast<std::uint32_t>(points + k);

    MergeTree tree;
    tree.points = points;
    const std::size_t total = points + kept.size();
    tree.weight.assign(total, 0.0);
    tree.size.assign(total, 1);
    tree.first_child.assign(total + 1, 0);
    tree.children.reserve(found_children.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        tree.weight[points + k] = weight[kept[k]];
        tree.first_child[points + k] = static_cast<std::uint32_t>(tree.children.size());
        for (std::uint32_t j = found_first[k]; j < found_first[k + 1]; ++j)
            tree.children.push_back(renumber[found_children[j]]);
    }
    tree.first_child[total] = static_cast<std::uint32_t>(tree.children.size());
    // Children come after their parents, so sizes fill from the back.
    for (std::size_t k = total; k-- > points;) {
        std::uint32_t sum = 0;
        for (const std::uint32_t* c = tree.children_begin(k); c != tree.children_end(k); ++c)
            sum += tree.size[*c];
        tree.size[k] = sum;
    }
    tree.root = kept.empty() ? 0 : static_cast<std::uint32_t>(points);
    return tree;
}
