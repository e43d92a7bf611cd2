#include "cluster/merge_tree.h"

#include <algorithm>

#include "cluster/disjoint_set.h"
#include "parallel/for_each_index.h"
#include "parallel/parallel_sort.h"

namespace {

// Nodes per task in the parallel passes over all nodes.
constexpr std::size_t node_grain = 1 << 17;

// Lightest first, ties by the points: a total order, so the sequence is the
// same with every sort and every standard library.
bool lighter(const WeightedEdge& x, const WeightedEdge& y) {
    if (x.weight != y.weight) return x.weight < y.weight;
    if (x.a != y.a) return x.a < y.a;
    return x.b < y.b;
}

// The spanning tree comes as a few sorted runs, one per round, which the
// sort on one thread makes use of. The order being total, every sort gives
// the same sequence.
void sort_edges(std::vector<WeightedEdge>& edges) {
    parallel_sort(edges.begin(), edges.end(),
                  [](const WeightedEdge& x, const WeightedEdge& y) { return lighter(x, y); });
}

}  // namespace

MergeTree build_merge_tree(std::size_t points, std::vector<WeightedEdge> edges) {
    // Binary dendrogram first: one node per edge, lightest first; node
    // points + e joins the groups of the e-th lightest edge. Its parts and
    // weight are kept at e.
    sort_edges(edges);
    const std::size_t joins = edges.size();
    std::vector<std::uint32_t> left(joins), right(joins);
    std::vector<double> weight(joins);
    {
        DisjointSet sets(points);
        std::vector<std::uint32_t> set_node(points);  // per root: the binary node of its set
        for (std::uint32_t i = 0; i < points; ++i) set_node[i] = i;
        for (std::size_t e = 0; e < joins; ++e) {
            std::uint32_t ra = sets.find(edges[e].a), rb = sets.find(edges[e].b);
            left[e] = set_node[ra];
            right[e] = set_node[rb];
            weight[e] = edges[e].weight;
            set_node[sets.join_roots(ra, rb)] = static_cast<std::uint32_t>(points + e);
        }
        std::vector<WeightedEdge>().swap(edges);
    }

    // Fold each binary node into its parent when both have the same weight:
    // the children of a kept node are the nearest descendants of lighter
    // weight. Kept nodes are found parents first.
    std::vector<std::uint32_t> kept;            // binary id of each kept internal node
    std::vector<std::uint32_t> found_children;  // binary ids, grouped per kept node
    std::vector<std::uint32_t> found_first{0};
    kept.reserve(joins);
    found_children.reserve(joins + points);
    found_first.reserve(joins + 1);
    std::vector<std::uint32_t> stack;
    if (joins > 0) kept.push_back(static_cast<std::uint32_t>(points + joins - 1));
    for (std::size_t next = 0; next < kept.size(); ++next) {
        const double top_weight = weight[kept[next] - points];
        stack.assign(1, kept[next]);
        while (!stack.empty()) {
            std::size_t b = stack.back() - points;
            stack.pop_back();
            for (std::uint32_t c : {right[b], left[b]}) {
                if (c >= points && weight[c - points] == top_weight) {
                    stack.push_back(c);
                } else {
                    found_children.push_back(c);
                    if (c >= points) kept.push_back(c);
                }
            }
        }
        found_first.push_back(static_cast<std::uint32_t>(found_children.size()));
    }

    // Points keep their numbers 0..points-1; kept nodes follow in the order
    // found. Kept nodes are distinct, so every pass writes each entry once.
    std::vector<std::uint32_t> renumber(joins);  // binary node points + e -> its number, at e
    parallel_for_each_index(kept.size(), node_grain, [&](std::size_t k) {
        renumber[kept[k] - points] = static_cast<std::uint32_t>(points + k);
    });

    MergeTree tree;
    tree.points = points;
    const std::size_t total = points + kept.size();
    tree.weight.assign(total, 0.0);
    tree.size.assign(total, 1);
    tree.first_child.assign(total + 1, 0);  // a point's children: none
    tree.children.resize(found_children.size());
    parallel_for_each_index(kept.size(), node_grain, [&](std::size_t k) {
        tree.weight[points + k] = weight[kept[k] - points];
        tree.first_child[points + k] = found_first[k];
    });
    tree.first_child[total] = static_cast<std::uint32_t>(found_children.size());
    parallel_for_each_index(found_children.size(), node_grain, [&](std::size_t j) {
        const std::uint32_t c = found_children[j];
        tree.children[j] = c < points ? c : renumber[c - points];
    });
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
