#include "cluster/spanning_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "cluster/disjoint_set.h"
#include "cluster/distance.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Search {
    const KdTree& tree;
    const std::vector<double>& core;
    std::vector<std::uint32_t> component;  // tree position -> component id this round
    std::vector<std::int64_t> node_component;  // component of all points of a node, or -1
    std::vector<double> node_min_core;
    std::vector<double> node_bound;            // no pair from this node can beat it
    std::vector<double> best;                  // per component id: lightest edge so far
    std::vector<std::uint32_t> best_a, best_b;
    std::vector<char> settled;                 // component whose best cannot improve

    double point_bound(std::uint32_t pos) const {
        std::uint32_t c = component[pos];
        return settled[c] ? -infinity : best[c];
    }

    void offer(std::uint32_t c, std::uint32_t a, std::uint32_t b, double w) {
        if (w < best[c]) {
            best[c] = w;
            best_a[c] = a;
            best_b[c] = b;
        }
    }

    void leaf_pair(std::size_t qn, std::size_t rn) {
        const KdNode& q = tree.nodes[qn];
        const KdNode& r = tree.nodes[rn];
        double bound = -infinity;
        for (std::uint32_t a = q.begin; a < q.end; ++a) {
            std::uint32_t ca = component[a];
            if (settled[ca]) continue;
            const double* pa = tree.at(a);
            // Every edge from a into the other leaf weighs at least a's core
            // distance, the leaf's smallest one and the distance to its box:
            // when that is no lighter than a's best, none can replace it.
            double reach = std::max({core[a], node_min_core[rn],
                                     std::sqrt(min_squared_distance(tree, rn, pa))});
            if (reach >= best[ca]) {
                bound = std::max(bound, best[ca]);
                continue;
            }
            for (std::uint32_t b = r.begin; b < r.end; ++b) {
                std::uint32_t cb = component[b];
                if (cb == ca) continue;
                // The distance can only raise the two core distances: when
                // they alone are no lighter than either side's best, the edge
                // helps neither, and the square root is spared.
                double w = std::max(core[a], core[b]);
                if (w >= best[ca] && w >= best[cb]) continue;
                w = std::max(w, std::sqrt(squared_distance(pa, tree.at(b), tree.dims)));
                offer(ca, a, b, w);
                if (!settled[cb]) offer(cb, b, a, w);
            }
            bound = std::max(bound, best[ca]);
        }
        node_bound[qn] = std::min(node_bound[qn], bound);
    }

    // A node inside one component is bounded by that component's best edge
    // as it stands now, which may have improved since the node was visited.
    double current_bound(std::size_t qn) const {
        std::int64_t c = node_component[qn];
        if (c < 0) return node_bound[qn];
        auto id = static_cast<std::size_t>(c);
        return settled[id] ? -infinity : std::min(node_bound[qn], best[id]);
    }

    double lower_bound(std::size_t qn, std::size_t rn) const {
        double d = std::sqrt(min_squared_distance(tree, qn, rn));
        return std::max({d, node_min_core[qn], node_min_core[rn]});
    }

    // Looks for lighter edges from the points of node qn to those of node rn.
    void traverse(std::size_t qn, std::size_t rn) {
        // All points of both nodes in one component: no edge between them
        // leaves it.
        if (node_component[qn] >= 0 && node_component[qn] == node_component[rn]) return;
        // No edge between the nodes is lighter than their boxes' distance or
        // either node's smallest core distance, and no point of qn wants an
        // edge that is not lighter than its component's best, which
        // current_bound bounds from above for all of them at once. Ties are
        // pruned too: an equal edge would not replace the best one found.
        if (lower_bound(qn, rn) >= current_bound(qn)) return;
        const KdNode& q = tree.nodes[qn];
        const KdNode& r = tree.nodes[rn];
        if (q.left < 0 && r.left < 0) {
            leaf_pair(qn, rn);
            return;
        }
        if (q.left < 0) {
            visit_nearer_first(qn, static_cast<std::size_t>(r.left), qn, static_cast<std::size_t>(r.right));
            return;
        }
        auto ql = static_cast<std::size_t>(q.left), qr = static_cast<std::size_t>(q.right);
        if (r.left < 0) {
            traverse(ql, rn);
            traverse(qr, rn);
        } else {
            auto rl = static_cast<std::size_t>(r.left), rr = static_cast<std::size_t>(r.right);
            visit_nearer_first(ql, rl, ql, rr);
            visit_nearer_first(qr, rl, qr, rr);
        }
        // The children's bounds may have dropped during the visits; a node
        // needs nothing its children do not.
        node_bound[qn] = std::min(node_bound[qn], std::max(node_bound[ql], node_bound[qr]));
    }

    void visit_nearer_first(std::size_t q1, std::size_t r1, std::size_t q2, std::size_t r2) {
        if (lower_bound(q1, r1) <= lower_bound(q2, r2)) {
            traverse(q1, r1);
            traverse(q2, r2);
        } else {
            traverse(q2, r2);
            traverse(q1, r1);
        }
    }
};

// The smallest core distance of every node's points.
std::vector<double> node_min_cores(const KdTree& tree, const std::vector<double>& core) {
    std::vector<double> min_core(tree.nodes.size(), infinity);
    for (std::size_t k = tree.nodes.size(); k-- > 0;) {
        const KdNode& node = tree.nodes[k];
        if (node.left < 0) {
            for (std::uint32_t p = node.begin; p < node.end; ++p) min_core[k] = std::min(min_core[k], core[p]);
        } else {
            min_core[k] = std::min(min_core[static_cast<std::size_t>(node.left)],
                                   min_core[static_cast<std::size_t>(node.right)]);
        }
    }
    return min_core;
}

// First round, where every component is one point. No edge from a point
// weighs less than its core distance, so an edge of exactly that weight is
// its lightest: a neighbour no farther than the core distance whose own core
// distance is not larger gives one. Such a point is settled: it offers no
// edges and takes none this round, and the search skips every node made of
// settled points. Only neighbours in the same leaf are looked at, the cheap
// ones. The squared test is a quick filter; the test on the square root is
// the exact one, on the same value the edge weight is made of.
void seed_first_round(Search& s) {
    const KdTree& tree = s.tree;
    const std::vector<double>& core = s.core;
    for (const KdNode& node : tree.nodes) {
        if (node.left >= 0) continue;
        for (std::uint32_t a = node.begin; a < node.end; ++a) {
            double core2 = core[a] * core[a];
            for (std::uint32_t b = node.begin; b < node.end; ++b) {
                if (b == a || core[b] > core[a]) continue;
                double d2 = squared_distance(tree.at(a), tree.at(b), tree.dims);
                if (d2 > core2 || std::sqrt(d2) > core[a]) continue;
                s.best[a] = core[a];
                s.best_a[a] = a;
                s.best_b[a] = b;
                s.settled[a] = 1;
                break;
            }
        }
    }
}

// Edges every round starts from, before the search, so that the bounds are
// tight from the outset: leaves that hold several components give each of
// them a nearby edge, and so do neighbours in tree order, which lie near in
// space too (where two components meet there, both get some edge at once).
void offer_start_edges(Search& s) {
    const KdTree& tree = s.tree;
    const std::vector<double>& core = s.core;
    for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
        if (tree.nodes[k].left < 0 && s.node_component[k] < 0) s.leaf_pair(k, k);
    }
    for (std::uint32_t p = 0; p + 1 < tree.size(); ++p) {
        std::uint32_t ca = s.component[p], cb = s.component[p + 1];
        if (ca == cb) continue;
        double w = std::max({core[p], core[p + 1],
                             std::sqrt(squared_distance(tree.at(p), tree.at(p + 1), tree.dims))});
        if (!s.settled[ca]) s.offer(ca, p, p + 1, w);
        if (!s.settled[cb]) s.offer(cb, p + 1, p, w);
    }
}

// Each node's bound from its points' best edges so far.
void set_node_bounds(Search& s) {
    for (std::size_t k = s.tree.nodes.size(); k-- > 0;) {
        const KdNode& node = s.tree.nodes[k];
        double bound = -infinity;
        if (node.left < 0) {
            for (std::uint32_t p = node.begin; p < node.end; ++p) bound = std::max(bound, s.point_bound(p));
        } else {
            bound = std::max(s.node_bound[static_cast<std::size_t>(node.left)],
                             s.node_bound[static_cast<std::size_t>(node.right)]);
        }
        s.node_bound[k] = bound;
    }
}

// Joins along each component's lightest edge, lightest first (ties by the
// points), skipping edges that would close a cycle; returns how many joins.
std::size_t join_lightest_edges(const Search& s, DisjointSet& sets, std::vector<WeightedEdge>& edges) {
    std::vector<WeightedEdge> candidates;
    for (std::uint32_t c = 0; c < s.component.size(); ++c) {
        if (s.component[c] == c && s.best[c] < infinity)
            candidates.push_back({s.best_a[c], s.best_b[c], s.best[c]});
    }
    std::sort(candidates.begin(), candidates.end(), [](const WeightedEdge& x, const WeightedEdge& y) {
        if (x.weight != y.weight) return x.weight < y.weight;
        if (x.a != y.a) return x.a < y.a;
        return x.b < y.b;
    });
    std::size_t joined = 0;
    for (const WeightedEdge& e : candidates) {
        std::uint32_t ra = sets.find(e.a), rb = sets.find(e.b);
        if (ra == rb) continue;
        sets.join_roots(ra, rb);
        edges.push_back(e);
        ++joined;
    }
    return joined;
}

// The components of the next round, per point and per node, and best edges
// and settled marks cleared.
void next_round_components(Search& s, DisjointSet& sets) {
    s.component = sets.flatten();
    for (std::size_t k = s.tree.nodes.size(); k-- > 0;) {
        const KdNode& node = s.tree.nodes[k];
        std::int64_t c;
        if (node.left < 0) {
            c = s.component[node.begin];
            for (std::uint32_t p = node.begin + 1; p < node.end && c >= 0; ++p)
                if (s.component[p] != c) c = -1;
        } else {
            std::int64_t l = s.node_component[static_cast<std::size_t>(node.left)];
            std::int64_t r = s.node_component[static_cast<std::size_t>(node.right)];
            c = (l >= 0 && l == r) ? l : -1;
        }
        s.node_component[k] = c;
    }
    std::fill(s.best.begin(), s.best.end(), infinity);
    std::fill(s.settled.begin(), s.settled.end(), 0);
}

}  // namespace

std::vector<WeightedEdge> mutual_reachability_spanning_tree(const KdTree& tree,
                                                             const std::vector<double>& core) {
    const std::size_t n = tree.size();
    std::vector<WeightedEdge> edges;
    if (n < 2) return edges;
    edges.reserve(n - 1);

    const std::size_t nodes = tree.nodes.size();
    Search s{tree, core, {}, {}, node_min_cores(tree, core), {}, {}, {}, {}, {}};
    s.component.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) s.component[i] = i;
    s.node_component.assign(nodes, -1);
    s.node_bound.assign(nodes, infinity);
    s.best.assign(n, infinity);
    s.best_a.assign(n, 0);
    s.best_b.assign(n, 0);
    s.settled.assign(n, 0);
    DisjointSet sets(n);

    seed_first_round(s);
    std::size_t components = n;
    while (components > 1) {
        offer_start_edges(s);
        set_node_bounds(s);
        s.traverse(0, 0);
        std::size_t joined = join_lightest_edges(s, sets, edges);
        if (joined == 0) throw std::logic_error("spanning tree: a round joined no components");
        components -= joined;
        next_round_components(s, sets);
    }
    return edges;
}
