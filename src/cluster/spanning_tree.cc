#include "cluster/spanning_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "cluster/disjoint_set.h"
#include "cluster/distance.h"
#include "parallel/for_each_index.h"
#include "parallel/parallel_sort.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// The search is split into pieces by its query points: the largest subtrees
// of at most piece_points(n) points, in tree order. They depend on the tree
// alone, never on the thread count. A piece finds fewer edges for its
// neighbours' components than one search over all points would, so pieces
// are no smaller than they need to be to keep every CPU busy.
std::size_t piece_points(std::size_t n) { return std::max<std::size_t>(2048, n / 256); }
// Leaves per task in the passes over all leaves.
constexpr std::size_t leaf_grain = 512;

// A candidate edge from point a, of the component looking for an edge, to
// point b of another one.
struct Edge {
    double weight = infinity;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

// The total order that picks one edge among equal weights, whichever order
// the candidates come in.
bool lighter(const Edge& x, const Edge& y) {
    if (x.weight != y.weight) return x.weight < y.weight;
    if (x.a != y.a) return x.a < y.a;
    return x.b < y.b;
}

double reach(const KdTree& tree, const std::vector<double>& core, std::uint32_t a,
             std::uint32_t b) {
    return std::max(
        {core[a], core[b], std::sqrt(squared_distance(tree.at(a), tree.at(b), tree.dims))});
}

// A subtree of query points, with a table of its points' components: each
// point's slot (Round::slot) indexes `components` and `best`.
struct Piece {
    std::size_t node = 0;
    std::uint32_t begin = 0, end = 0;
    std::vector<std::size_t> leaves;
    std::vector<std::uint32_t> components;  // distinct, in the order first met
    std::vector<Edge> best;                 // per slot: the lightest edge this piece knows
};

// What a round knows. During the search it is read-only but for the entries
// of the query nodes and points of each piece, which only that piece writes
// (node_bound, slot).
struct Round {
    const KdTree& tree;
    const std::vector<double>& core;
    std::vector<double> node_min_core;
    std::vector<std::size_t> leaves;           // in index order
    std::vector<std::size_t> inner;            // inner nodes, children before parents
    std::vector<std::uint32_t> component;      // tree position -> its component (smallest member)
    std::vector<std::int64_t> node_component;  // component of all points of a node, or -1
    std::vector<char> settled;                 // per component: its best edge cannot improve
    std::vector<Edge> best;                    // per component: lightest edge known so far
    std::vector<double> node_bound;            // no pair from this node can beat it
    std::vector<std::uint32_t> slot;           // tree position -> slot in its piece
};

// Looks for lighter edges from the points of one piece, improving only the
// piece's own table: its points' components start from the round's best
// edges, and points of the piece that turn up on the reference side are
// offered the edge too.
struct PieceSearch {
    Round& r;
    Piece& piece;

    Edge& best_of(std::uint32_t pos) { return piece.best[r.slot[pos]]; }

    static void offer(Edge& best, std::uint32_t a, std::uint32_t b, double w) {
        if (w < best.weight) best = {w, a, b};
    }

    void leaf_pair(std::size_t qn, std::size_t rn) {
        const KdTree& tree = r.tree;
        const std::vector<double>& core = r.core;
        const KdNode& q = tree.nodes[qn];
        const KdNode& rr = tree.nodes[rn];
        const bool reference_here = rr.begin >= piece.begin && rr.end <= piece.end;
        double bound = -infinity;
        for (std::uint32_t a = q.begin; a < q.end; ++a) {
            std::uint32_t ca = r.component[a];
            if (r.settled[ca]) continue;
            Edge& best_a = best_of(a);
            const double* pa = tree.at(a);
            // Every edge from a into the other leaf weighs at least a's core
            // distance, the leaf's smallest one and the distance to its box:
            // when that is no lighter than a's best, none can replace it.
            double floor = std::max(
                {core[a], r.node_min_core[rn], std::sqrt(min_squared_distance(tree, rn, pa))});
            if (floor >= best_a.weight) {
                bound = std::max(bound, best_a.weight);
                continue;
            }
            for (std::uint32_t b = rr.begin; b < rr.end; ++b) {
                std::uint32_t cb = r.component[b];
                if (cb == ca) continue;
                // The distance can only raise the two core distances: when
                // they alone are no lighter than the best of every side this
                // piece may offer to, the edge helps none, and the square
                // root is spared.
                double w = std::max(core[a], core[b]);
                Edge* best_b = reference_here && !r.settled[cb] ? &best_of(b) : nullptr;
                if (w >= best_a.weight && (best_b == nullptr || w >= best_b->weight)) continue;
                w = std::max(w, std::sqrt(squared_distance(pa, tree.at(b), tree.dims)));
                offer(best_a, a, b, w);
                if (best_b != nullptr) offer(*best_b, b, a, w);
            }
            bound = std::max(bound, best_a.weight);
        }
        r.node_bound[qn] = std::min(r.node_bound[qn], bound);
    }

    // A node inside one component is bounded by that component's best edge
    // as it stands now, which may have improved since the node was visited.
    double current_bound(std::size_t qn) {
        std::int64_t c = r.node_component[qn];
        if (c < 0) return r.node_bound[qn];
        if (r.settled[static_cast<std::size_t>(c)]) return -infinity;
        return std::min(r.node_bound[qn], best_of(r.tree.nodes[qn].begin).weight);
    }

    double lower_bound(std::size_t qn, std::size_t rn) const {
        double d = std::sqrt(min_squared_distance(r.tree, qn, rn));
        return std::max({d, r.node_min_core[qn], r.node_min_core[rn]});
    }

    // Looks for lighter edges from the points of node qn to those of node rn.
    void traverse(std::size_t qn, std::size_t rn) {
        // All points of both nodes in one component: no edge between them
        // leaves it.
        if (r.node_component[qn] >= 0 && r.node_component[qn] == r.node_component[rn]) return;
        // No edge between the nodes is lighter than their boxes' distance or
        // either node's smallest core distance, and no point of qn wants an
        // edge that is not lighter than its component's best, which
        // current_bound bounds from above for all of them at once. Ties are
        // pruned too: an equal edge would not replace the best one found.
        if (lower_bound(qn, rn) >= current_bound(qn)) return;
        const KdNode& q = r.tree.nodes[qn];
        const KdNode& rr = r.tree.nodes[rn];
        if (q.left < 0 && rr.left < 0) {
            leaf_pair(qn, rn);
            return;
        }
        if (q.left < 0) {
            visit_nearer_first(qn, static_cast<std::size_t>(rr.left), qn,
                               static_cast<std::size_t>(rr.right));
            return;
        }
        auto ql = static_cast<std::size_t>(q.left), qr = static_cast<std::size_t>(q.right);
        if (rr.left < 0) {
            traverse(ql, rn);
            traverse(qr, rn);
        } else {
            auto rl = static_cast<std::size_t>(rr.left),
                 rright = static_cast<std::size_t>(rr.right);
            visit_nearer_first(ql, rl, ql, rright);
            visit_nearer_first(qr, rl, qr, rright);
        }
        // The children's bounds may have dropped during the visits; a node
        // needs nothing its children do not.
        r.node_bound[qn] = std::min(r.node_bound[qn], std::max(r.node_bound[ql], r.node_bound[qr]));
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

// The largest subtrees of at most `most` points, in tree order.
void collect_pieces(const KdTree& tree, std::size_t k, std::size_t most,
                    std::vector<Piece>& pieces) {
    const KdNode& node = tree.nodes[k];
    if (node.left < 0 || node.end - node.begin <= most) {
        Piece piece;
        piece.node = k;
        piece.begin = node.begin;
        piece.end = node.end;
        std::vector<std::size_t> stack{k};
        while (!stack.empty()) {
            std::size_t j = stack.back();
            stack.pop_back();
            const KdNode& sub = tree.nodes[j];
            if (sub.left < 0) {
                piece.leaves.push_back(j);
            } else {
                stack.push_back(static_cast<std::size_t>(sub.right));
                stack.push_back(static_cast<std::size_t>(sub.left));
            }
        }
        pieces.push_back(std::move(piece));
        return;
    }
    collect_pieces(tree, static_cast<std::size_t>(node.left), most, pieces);
    collect_pieces(tree, static_cast<std::size_t>(node.right), most, pieces);
}

Round first_round(const KdTree& tree, const std::vector<double>& core) {
    const std::size_t n = tree.size();
    const std::size_t nodes = tree.nodes.size();
    Round r{tree, core, std::vector<double>(nodes, infinity), {}, {}, {}, {}, {}, {}, {}, {}};
    for (std::size_t k = 0; k < nodes; ++k)
        (tree.nodes[k].left < 0 ? r.leaves : r.inner).push_back(k);
    std::reverse(r.inner.begin(), r.inner.end());  // a parent precedes its children in the tree
    r.component.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) r.component[i] = i;
    r.node_component.assign(nodes, -1);
    r.settled.assign(n, 0);
    r.best.assign(n, Edge{});
    r.node_bound.assign(nodes, infinity);
    r.slot.assign(n, 0);
    parallel_for_each_index(r.leaves.size(), leaf_grain, [&](std::size_t i) {
        const KdNode& leaf = tree.nodes[r.leaves[i]];
        double m = infinity;
        for (std::uint32_t p = leaf.begin; p < leaf.end; ++p) m = std::min(m, core[p]);
        r.node_min_core[r.leaves[i]] = m;
    });
    for (std::size_t k : r.inner) {
        const KdNode& node = tree.nodes[k];
        r.node_min_core[k] = std::min(r.node_min_core[static_cast<std::size_t>(node.left)],
                                      r.node_min_core[static_cast<std::size_t>(node.right)]);
    }
    return r;
}

// First round, where every component is one point. No edge from a point
// weighs less than its core distance, so an edge of exactly that weight is
// its lightest: a neighbour no farther than the core distance whose own core
// distance is not larger gives one. Such a point is settled: it offers no
// edges and takes none this round, and the search skips every node made of
// settled points. Only neighbours in the same leaf are looked at, the cheap
// ones. The squared test is a quick filter; the test on the square root is
// the exact one, on the same value the edge weight is made of.
void seed_first_round(Round& r) {
    const KdTree& tree = r.tree;
    const std::vector<double>& core = r.core;
    parallel_for_each_index(r.leaves.size(), leaf_grain, [&](std::size_t i) {
        const KdNode& leaf = tree.nodes[r.leaves[i]];
        for (std::uint32_t a = leaf.begin; a < leaf.end; ++a) {
            double core2 = core[a] * core[a];
            for (std::uint32_t b = leaf.begin; b < leaf.end; ++b) {
                if (b == a || core[b] > core[a]) continue;
                double d2 = squared_distance(tree.at(a), tree.at(b), tree.dims);
                if (d2 > core2 || std::sqrt(d2) > core[a]) continue;
                r.best[a] = {core[a], a, b};
                r.settled[a] = 1;
                break;
            }
        }
    });
}

// Gives each of the piece's points its slot, one per distinct component.
void index_components(Round& r, Piece& piece) {
    piece.components.clear();
    std::size_t capacity = 2;
    while (capacity < 2 * static_cast<std::size_t>(piece.end - piece.begin)) capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<std::uint32_t> table(capacity, none);  // open addressing: slots by component
    std::uint32_t last = none, last_slot = 0;
    for (std::uint32_t p = piece.begin; p < piece.end; ++p) {
        const std::uint32_t c = r.component[p];
        if (c != last) {
            std::size_t h = static_cast<std::size_t>((c * 0x9E3779B97F4A7C15ull) >> 32) & mask;
            while (table[h] != none && piece.components[table[h]] != c) h = (h + 1) & mask;
            if (table[h] == none) {
                table[h] = static_cast<std::uint32_t>(piece.components.size());
                piece.components.push_back(c);
            }
            last = c;
            last_slot = table[h];
        }
        r.slot[p] = last_slot;
    }
    piece.best.assign(piece.components.size(), Edge{});
}

// Edges every round starts from, before the search, so that the bounds are
// tight from the outset: leaves that hold several components give each of
// them a nearby edge, and so do neighbours in tree order, which lie near in
// space too (where two components meet there, both get some edge at once).
// Each piece offers to its own points' components only.
void start_edges(Round& r, Piece& piece) {
    const KdTree& tree = r.tree;
    const std::vector<double>& core = r.core;
    PieceSearch s{r, piece};
    for (std::size_t k : piece.leaves) {
        if (r.node_component[k] >= 0) continue;
        const KdNode& leaf = tree.nodes[k];
        for (std::uint32_t a = leaf.begin; a < leaf.end; ++a) {
            const std::uint32_t ca = r.component[a];
            Edge* best_a = r.settled[ca] ? nullptr : &s.best_of(a);
            for (std::uint32_t b = a + 1; b < leaf.end; ++b) {
                const std::uint32_t cb = r.component[b];
                if (cb == ca) continue;
                Edge* best_b = r.settled[cb] ? nullptr : &s.best_of(b);
                double w = std::max(core[a], core[b]);
                if ((best_a == nullptr || w >= best_a->weight) &&
                    (best_b == nullptr || w >= best_b->weight))
                    continue;
                w = std::max(w, std::sqrt(squared_distance(tree.at(a), tree.at(b), tree.dims)));
                if (best_a != nullptr) PieceSearch::offer(*best_a, a, b, w);
                if (best_b != nullptr) PieceSearch::offer(*best_b, b, a, w);
            }
        }
    }
    const auto n = static_cast<std::uint32_t>(tree.size());
    for (std::uint32_t p = piece.begin; p < piece.end; ++p) {
        const std::uint32_t c = r.component[p];
        if (r.settled[c]) continue;
        if (p > 0 && r.component[p - 1] != c)
            PieceSearch::offer(s.best_of(p), p, p - 1, reach(tree, core, p, p - 1));
        if (p + 1 < n && r.component[p + 1] != c)
            PieceSearch::offer(s.best_of(p), p, p + 1, reach(tree, core, p, p + 1));
    }
}

// Folds every piece's table into the round's best edges, pieces in tree order.
void gather_best(Round& r, const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        for (std::size_t i = 0; i < piece.components.size(); ++i) {
            Edge& best = r.best[piece.components[i]];
            if (lighter(piece.best[i], best)) best = piece.best[i];
        }
    }
}

// Each node's bound from its points' best edges so far.
void set_node_bounds(Round& r) {
    parallel_for_each_index(r.leaves.size(), leaf_grain, [&](std::size_t i) {
        const KdNode& leaf = r.tree.nodes[r.leaves[i]];
        double bound = -infinity;
        for (std::uint32_t p = leaf.begin; p < leaf.end; ++p) {
            const std::uint32_t c = r.component[p];
            bound = std::max(bound, r.settled[c] ? -infinity : r.best[c].weight);
        }
        r.node_bound[r.leaves[i]] = bound;
    });
    for (std::size_t k : r.inner) {
        const KdNode& node = r.tree.nodes[k];
        r.node_bound[k] = std::max(r.node_bound[static_cast<std::size_t>(node.left)],
                                   r.node_bound[static_cast<std::size_t>(node.right)]);
    }
}

// The search proper: each piece starts from the round's best edges (read
// only, so no piece sees another's finds) and keeps what it finds in its own
// table; the tables are folded in tree order afterwards.
void search(Round& r, std::vector<Piece>& pieces) {
    parallel_for_each_index(pieces.size(), 1, [&](std::size_t i) {
        Piece& piece = pieces[i];
        for (std::size_t j = 0; j < piece.components.size(); ++j)
            piece.best[j] = r.best[piece.components[j]];
        PieceSearch s{r, piece};
        s.traverse(piece.node, 0);
    });
    gather_best(r, pieces);
}

// Joins along each component's lightest edge, lightest first (ties by the
// points), skipping edges that would close a cycle; returns how many joins.
std::size_t join_lightest_edges(const Round& r, std::size_t components, DisjointSet& sets,
                                std::vector<WeightedEdge>& edges) {
    std::vector<Edge> candidates;
    candidates.reserve(components);
    for (std::uint32_t c = 0; c < r.component.size(); ++c) {
        if (r.component[c] == c && r.best[c].weight < infinity) candidates.push_back(r.best[c]);
    }
    // The order is total, so any sort gives the same sequence.
    parallel_sort(candidates.begin(), candidates.end(),
                  [](const Edge& x, const Edge& y) { return lighter(x, y); });
    std::size_t joined = 0;
    for (const Edge& e : candidates) {
        std::uint32_t ra = sets.find(e.a), rb = sets.find(e.b);
        if (ra == rb) continue;
        sets.join_roots(ra, rb);
        edges.push_back({e.a, e.b, e.weight});
        ++joined;
    }
    return joined;
}

// The components of the next round, per point and per node, with best edges
// and settled marks cleared.
void next_round_components(Round& r, DisjointSet& sets) {
    r.component = sets.flatten();
    parallel_for_each_index(r.leaves.size(), leaf_grain, [&](std::size_t i) {
        const KdNode& leaf = r.tree.nodes[r.leaves[i]];
        std::int64_t c = r.component[leaf.begin];
        for (std::uint32_t p = leaf.begin + 1; p < leaf.end && c >= 0; ++p)
            if (r.component[p] != c) c = -1;
        r.node_component[r.leaves[i]] = c;
    });
    for (std::size_t k : r.inner) {
        const KdNode& node = r.tree.nodes[k];
        std::int64_t left = r.node_component[static_cast<std::size_t>(node.left)];
        std::int64_t right = r.node_component[static_cast<std::size_t>(node.right)];
        r.node_component[k] = (left >= 0 && left == right) ? left : -1;
    }
    std::fill(r.best.begin(), r.best.end(), Edge{});
    std::fill(r.settled.begin(), r.settled.end(), 0);
}

}  // namespace

std::vector<WeightedEdge> mutual_reachability_spanning_tree(const KdTree& tree,
                                                            const std::vector<double>& core) {
    const std::size_t n = tree.size();
    std::vector<WeightedEdge> edges;
    if (n < 2) return edges;
    edges.reserve(n - 1);

    Round r = first_round(tree, core);
    std::vector<Piece> pieces;
    collect_pieces(tree, 0, piece_points(n), pieces);
    DisjointSet sets(n);

    seed_first_round(r);
    std::size_t components = n;
    while (components > 1) {
        parallel_for_each_index(pieces.size(), 1, [&](std::size_t i) {
            index_components(r, pieces[i]);
            start_edges(r, pieces[i]);
        });
        gather_best(r, pieces);
        set_node_bounds(r);
        search(r, pieces);
        std::size_t joined = join_lightest_edges(r, components, sets, edges);
        if (joined == 0) throw std::logic_error("spanning tree: a round joined no components");
        components -= joined;
        next_round_components(r, sets);
    }
    return edges;
}
