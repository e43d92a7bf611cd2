#include "cluster/core_distances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "cluster/candidate_distances.h"
#include "cluster/candidate_rings.h"
#include "cluster/core_distance_guess.h"
#include "cluster/distance.h"
#include "cluster/leaves_within.h"
#include "parallel/for_each_index.h"

#include <tbb/enumerable_thread_specific.h>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Selection windows around the guessed core distance: a narrow one that
// usually holds the answer and a wider one for when it does not, beyond them
// the proven bound. Their relative half-widths follow the typical error of
// the guesses so far, this many times over.
constexpr double narrow_errors = 1.5;
constexpr double wide_errors = 5.0;
constexpr double first_typical_error = 0.03;
constexpr double prior_guesses = 4.0;  // what the first typical error counts for
// The window search of a query answered on its own starts no narrower than
// this relative half-width, whatever the typical error (which exact guesses
// drive towards 0), and widens three times per pass: after at most
// window_passes passes it has reached the proven bounds.
constexpr double least_margin = 1e-3;
constexpr std::size_t window_passes = 8;  // 1e-3 * 3^7 > 1
// A search through the tree from a loose bound shrinks it by this factor in
// squared distance (2^(-2/3): the ball holds about half as many points)
// while it still holds m, by counting alone, at most shrink_passes times.
constexpr double shrink_factor2 = 0.63;
constexpr std::size_t shrink_passes = 96;
// A failed gathering doubles its radius this many times at most, then takes
// every point.
constexpr std::size_t gather_doublings = 16;
// The gathering radius around a leaf, relative to the largest guess in it.
// Too small only costs a search of their own for the queries it fails:
// every answer is checked.
constexpr double gather_margin = 1.25;
// A group's queries are answered on their own when the candidates they
// would share weigh more than this many times m (and this much at least).
constexpr std::size_t shared_candidates_per_m = 32;
constexpr std::size_t least_shared_limit = 4096;
// A group whose box is wider than this many gathering radii is split.
constexpr double wide_group = 2.0;
// A query of a group farther than this many typical gathering radii from the
// group's middle is answered on its own.
constexpr double far_query = 2.0;
// Relative slack on bounds derived through the triangle inequality, far
// above the rounding of the few operations that they rest on.
constexpr double triangle_slack = 1e-9;
// Queries are answered in groups: the largest subtrees of at most this many
// points, which share one candidate set.
constexpr std::size_t group_size = 128;
// Bounds and guesses come from this many of the most recently answered points.
constexpr std::size_t recent_known = 16;
// Scratch for more candidates than this is freed after its group.
constexpr std::size_t kept_candidates = std::size_t{1} << 16;
// Groups are answered in blocks of this many, one block to a task; each
// block starts afresh, without the answers of the one before.
constexpr std::size_t groups_per_block = 16;

// Measured squared distances of one query and the selection buffers.
struct QueryScratch {
    std::vector<double> dist2;
    std::vector<double> shell;
    std::vector<std::int64_t> shell_weight;  // when the points are weighted
    std::vector<double> single_dist2;        // for the searches through the tree
    std::vector<std::int64_t> single_weight;
    std::vector<std::size_t> stack;

    void resize(std::size_t count, bool weighted) {
        dist2.resize(count);
        shell.resize(count);
        if (weighted) shell_weight.resize(count);
    }
    Shell to_shell() {
        return {shell.data(), shell_weight.empty() ? nullptr : shell_weight.data()};
    }
};

// The smallest of the shell's first `count` squared distances at which the
// weights up to it, after `below` under the window, reach m.
double select_in_shell(Shell shell, std::size_t count, std::size_t m, std::int64_t below) {
    return select_weighted(shell.dist2, shell.weight, count, static_cast<std::int64_t>(m) - below);
}

// Counts the points against the window [w.lo2, w.hi2] of squared distances
// from qp, through the tree: subtrees wholly inside the window's lower edge
// are only counted, those wholly beyond its upper edge skipped, and only the
// points of leaves that the window cuts are measured. Sets w.below and
// w.not_above; with `keep`, the squared distances inside the window (and
// their weights, when weighted) go to scratch.single_dist2 and single_weight.
void count_window(const KdTree& tree, const std::vector<std::int64_t>& weight_before,
                  const double* qp, Window& w, bool keep, QueryScratch& scratch) {
    const bool weighted = !tree.weight.empty();
    std::vector<double>& dist2 = scratch.single_dist2;
    std::vector<std::int64_t>& weight = scratch.single_weight;
    dist2.clear();
    weight.clear();
    std::int64_t below = 0, inside = 0;
    std::vector<std::size_t>& stack = scratch.stack;
    stack.assign(1, 0);
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        if (min_squared_distance(tree, node, qp) > w.hi2) continue;
        const KdNode& n = tree.nodes[node];
        if (max_squared_distance(tree, node, qp) < w.lo2) {
            below += weight_before[n.end] - weight_before[n.begin];
            continue;
        }
        if (n.left >= 0) {
            stack.push_back(static_cast<std::size_t>(n.right));
            stack.push_back(static_cast<std::size_t>(n.left));
            continue;
        }
        for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
            const double d2 = squared_distance(qp, tree.at(pos), tree.dims);
            const std::int64_t wt = tree.weight_at(pos);
            if (d2 < w.lo2) {
                below += wt;
            } else if (d2 <= w.hi2) {
                inside += wt;
                if (keep) {
                    dist2.push_back(d2);
                    if (weighted) weight.push_back(wt);
                }
            }
        }
    }
    w.below = below;
    w.not_above = below + inside;
}

// The m-th smallest of the squared distances kept by count_window(w).
double select_in_window(const KdTree& tree, const Window& w, std::size_t m, QueryScratch& scratch) {
    return select_weighted(scratch.single_dist2.data(),
                           tree.weight.empty() ? nullptr : scratch.single_weight.data(),
                           scratch.single_dist2.size(), static_cast<std::int64_t>(m) - w.below);
}

// The core distance, squared, of point q, for a query that nothing nearby
// bounds closely: from `bound2`, a squared distance within which the points
// weigh m or more (or every point's, when it is infinite), the bound shrinks
// by a factor while the points inside the next bound still weigh m, by
// counting alone; then only the points between the last two bounds, which
// weigh about twice m at most where the points are spread evenly, are kept
// to select from. At most shrink_passes passes.
double shrinking_core2(const KdTree& tree, const std::vector<std::int64_t>& weight_before,
                       std::uint32_t q, std::size_t m, double bound2, QueryScratch& scratch) {
    const double* qp = tree.at(q);
    double hi2 = bound2 < infinity ? bound2 : max_squared_distance(tree, 0, qp);
    double lo2 = 0.0;
    for (std::size_t pass = 0; pass < shrink_passes; ++pass) {
        Window w;
        w.lo2 = hi2 * shrink_factor2;
        w.hi2 = hi2;
        count_window(tree, weight_before, qp, w, false, scratch);
        if (w.below < static_cast<std::int64_t>(m)) {
            lo2 = w.lo2;
            break;
        }
        hi2 = w.lo2;
    }
    Window w;
    w.lo2 = lo2;
    w.hi2 = hi2 * (1.0 + 1e-12);
    count_window(tree, weight_before, qp, w, true, scratch);
    if (!w.holds(m)) {
        // Only a bound that was no bound: every point.
        w = Window{};
        count_window(tree, weight_before, qp, w, true, scratch);
    }
    return select_in_window(tree, w, m, scratch);
}

// The m-th smallest squared distance from q to the group's candidates,
// exact. Rings that lie wholly inside the wide window's lower edge, as seen
// from q (band_of), are only counted; rings wholly beyond its upper edge are
// skipped; the rest are measured. When neither guessed window holds the
// answer, every candidate is measured against the proven bound.
double leaf_core2(const Rings& rings, const double* q, std::size_t m, double guess,
                  double typical_error, double lo, double hi, QueryScratch& scratch) {
    const double narrow_margin = narrow_errors * typical_error;
    const double wide_margin = wide_errors * typical_error;
    Window narrow = window_between(std::max(lo, guess * (1.0 - narrow_margin)),
                                   std::min(hi, guess * (1.0 + narrow_margin)));
    Window wide = window_between(std::max(lo, guess * (1.0 - wide_margin)),
                                 std::min(hi, guess * (1.0 + wide_margin)));
    const Candidates& points = rings.points;
    double* dist2 = scratch.dist2.data();
    const Shell shell = scratch.to_shell();
    // The shell from its n-th entry on.
    auto shell_from = [&](std::size_t n) {
        return Shell{shell.dist2 + n, shell.weight == nullptr ? nullptr : shell.weight + n};
    };
    if (narrow.lo2 <= narrow.hi2 && wide.lo2 <= wide.hi2) {
        Band band;
        band_of(rings, q, wide.lo2, wide.hi2, band);
        narrow.below = wide.below = band.certain;
        narrow.not_above = wide.not_above = band.certain;
        // The sectors' bands one after another, in dist2 and in the shell.
        std::size_t in_narrow = 0, measured = 0;
        for (std::size_t s = 0; s < rings.sectors; ++s) {
            in_narrow += measure(points, band.begin[s], band.end[s], q, dist2 + measured, narrow,
                                 wide, shell_from(in_narrow));
            measured += band.end[s] - band.begin[s];
        }
        if (narrow.holds(m)) return select_in_shell(shell, in_narrow, m, narrow.below);
        if (wide.holds(m)) {
            std::size_t in_wide = 0;
            measured = 0;
            for (std::size_t s = 0; s < rings.sectors; ++s) {
                in_wide += gather_window(points, band.begin[s], band.end[s], dist2 + measured, wide,
                                         shell_from(in_wide));
                measured += band.end[s] - band.begin[s];
            }
            return select_in_shell(shell, in_wide, m, wide.below);
        }
    }
    Window proven = window_between(lo, hi);
    Window none;
    std::size_t in_proven = measure(points, 0, points.count, q, dist2, proven, none, shell);
    if (proven.holds(m)) return select_in_shell(shell, in_proven, m, proven.below);
    // Every candidate: the shell takes them all.
    std::size_t all = gather_window(points, 0, points.count, dist2, Window{}, shell);
    return select_in_shell(shell, all, m, 0);
}

// The core distance, squared, of point q, counted against a window in the
// tree itself: subtrees wholly inside the window's lower edge are only
// counted, those wholly beyond its upper edge skipped, and only the points of
// leaves that the window cuts are measured. The first window is the guess
// with a narrow margin (never below least_margin); each next one is three
// times as wide and starts where the last fell short, and the proven bounds
// [lo, hi] come last, by window_passes passes at most; when none holds the
// answer, every point within hi is looked at. Suits a query far from the
// others of its group, whose nearby answers bound it closely while shared
// rings would cut nothing away.
double window_core2(const KdTree& tree, const std::vector<std::int64_t>& weight_before,
                    std::uint32_t q, std::size_t m, double guess, double typical_error, double lo,
                    double hi, QueryScratch& scratch) {
    const double* qp = tree.at(q);
    // What the windows so far have proven, in squared distance.
    const Window proven = window_between(lo, hi);
    double lo2 = proven.lo2, hi2 = proven.hi2;
    const double first_margin = narrow_errors * typical_error;
    double margin = first_margin >= least_margin ? first_margin : least_margin;  // also for NaN
    for (std::size_t pass = 0; pass < window_passes && hi2 < infinity; ++pass, margin *= 3.0) {
        Window w = window_between(guess * (1.0 - margin), guess * (1.0 + margin));
        const bool last = margin >= 1.0 || pass + 1 == window_passes;
        w.lo2 = last ? lo2 : std::max(lo2, w.lo2);
        w.hi2 = last ? hi2 : std::min(hi2, w.hi2);
        // An empty window (the guess outside what is proven) counts nothing.
        if (!(w.lo2 <= w.hi2)) {
            if (last) break;
            continue;
        }
        count_window(tree, weight_before, qp, w, true, scratch);
        if (w.holds(m)) return select_in_window(tree, w, m, scratch);
        if (last) break;
        // The answer lies beyond the side of the window that fell short.
        if (w.not_above < static_cast<std::int64_t>(m)) lo2 = w.hi2;
        else hi2 = w.lo2;
    }
    return shrinking_core2(tree, weight_before, q, m, hi2, scratch);
}

// Everything a run of groups needs besides the tree and the answers; its
// contents never change a result.
struct SearchScratch {
    RingScratch ring_scratch;
    Rings rings;
    QueryScratch query;
    std::vector<double> centre;
    std::vector<double> box;           // lower corner, then upper corner
    std::vector<std::uint32_t> known;  // points near the group whose core distance is known
    std::vector<std::uint32_t> queries;
    std::uint32_t answered =
        std::numeric_limits<std::uint32_t>::max();  // answered before its group
    std::vector<std::uint32_t> shared;              // queries answered from shared candidates
    std::vector<std::uint32_t> alone;               // queries answered on their own
    std::vector<double> radii;                      // gathering radius of each query
    std::vector<double> values;                     // for medians
    std::vector<std::pair<double, std::int64_t>> leaf_bounds;  // for nearest_leaves_bound()

    // Frees what an unusually large group left behind, so that a thread's
    // scratch stays small whatever groups it met before.
    void trim() {
        if (rings.points.capacity > kept_candidates || query.dist2.capacity() > kept_candidates ||
            ring_scratch.found.capacity() > kept_candidates) {
            rings = Rings();
            ring_scratch = RingScratch();
            query.dist2 = {};
            query.shell = {};
            query.shell_weight = {};
        }
        if (query.single_dist2.capacity() > kept_candidates) {
            query.single_dist2 = {};
            query.single_weight = {};
        }
    }
};

// What the blocks share: the groups, and for a block's first group, which has
// no known answers nearby, a proven bound on its core distances.
struct Groups {
    std::vector<std::size_t> node;  // the groups' nodes, in tree-position order
    std::vector<std::int32_t> parent;
    std::vector<std::int64_t> weight_before;  // weight of tree positions [0, pos)
};

Groups find_groups(const KdTree& tree) {
    Groups g;
    g.parent.assign(tree.nodes.size(), -1);
    for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
        if (tree.is_leaf(k)) continue;
        g.parent[static_cast<std::size_t>(tree.nodes[k].left)] = static_cast<std::int32_t>(k);
        g.parent[static_cast<std::size_t>(tree.nodes[k].right)] = static_cast<std::int32_t>(k);
    }
    std::uint32_t covered = 0;  // tree positions below this are in a group
    for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
        const KdNode& node = tree.nodes[k];
        // Parents precede children, so the first node met at a position that
        // is small enough is the largest such subtree there.
        if (node.begin < covered || (node.end - node.begin > group_size && !tree.is_leaf(k)))
            continue;
        covered = node.end;
        g.node.push_back(k);
    }
    g.weight_before.assign(tree.size() + 1, 0);
    for (std::size_t pos = 0; pos < tree.size(); ++pos)
        g.weight_before[pos + 1] = g.weight_before[pos] + tree.weight_at(pos);
    return g;
}

// The smallest node around `group` whose points weigh m or more (or the
// root): its box bounds the core distances of the group's points.
std::size_t smallest_node_holding(const KdTree& tree, const Groups& g, std::size_t group,
                                  std::size_t m) {
    auto node = static_cast<std::int32_t>(group);
    for (;;) {
        const KdNode& n = tree.nodes[static_cast<std::size_t>(node)];
        if (g.weight_before[n.end] - g.weight_before[n.begin] >= static_cast<std::int64_t>(m) ||
            g.parent[static_cast<std::size_t>(node)] < 0)
            break;
        node = g.parent[static_cast<std::size_t>(node)];
    }
    return static_cast<std::size_t>(node);
}

// A bound on the squared core distance of q from the leaves of `holding`,
// which weigh m or more: the farthest corner of the nearest leaves, by their
// farthest corners from q, that together weigh m. Tighter than the farthest
// corner of the whole node, whose box an outlier can stretch far.
double nearest_leaves_bound(const KdTree& tree, const Groups& g, std::size_t holding,
                            std::uint32_t q, std::size_t m, SearchScratch& s) {
    const double* qp = tree.at(q);
    std::vector<std::pair<double, std::int64_t>>& leaves = s.leaf_bounds;
    leaves.clear();
    std::vector<std::size_t>& stack = s.query.stack;
    stack.assign(1, holding);
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        const KdNode& n = tree.nodes[node];
        if (n.left >= 0) {
            stack.push_back(static_cast<std::size_t>(n.right));
            stack.push_back(static_cast<std::size_t>(n.left));
            continue;
        }
        leaves.emplace_back(max_squared_distance(tree, node, qp),
                            g.weight_before[n.end] - g.weight_before[n.begin]);
    }
    std::sort(leaves.begin(), leaves.end());
    std::int64_t weight = 0;
    for (const auto& [bound2, w] : leaves) {
        weight += w;
        if (weight >= static_cast<std::int64_t>(m)) return bound2;
    }
    return max_squared_distance(tree, holding, qp);
}

// What a run of groups carries from one query to the next: the running mean
// of |core - guess| / guess, a plain mean over the first answers of the run
// (after a prior of a few), then a moving one.
struct RunState {
    double typical_error = first_typical_error;
    double guesses = prior_guesses;
    // The same for the queries answered alone, which are guessed far worse.
    double alone_error = first_typical_error;
    double alone_guesses = prior_guesses;
};

// Learns from a guess: the running mean of |answer - guess| / guess, a plain
// mean over the first ones (after a prior of a few), then a moving one.
void learn(double answer, double guess, double& typical_error, double& guesses) {
    if (!(guess > 0.0)) return;
    const double error = std::fabs(answer - guess) / guess;
    guesses += 1.0;
    const double rate = std::max(1.0 / guesses, 0.02);
    typical_error = (1.0 - rate) * typical_error + rate * std::min(error, 1.0);
}

// The gathering radius for queries [begin, end): for each, its nearest known
// point's core distance with a margin, never beyond the bound that the known
// points prove; the largest of these.
double gathering_radius(const KdTree& tree, const std::vector<double>& core, std::uint32_t begin,
                        std::uint32_t end, const std::vector<std::uint32_t>& known) {
    double radius = 0.0;
    for (std::uint32_t q = begin; q < end; ++q) {
        double bound = infinity, nearest = infinity, near_core = 0.0;
        for (std::uint32_t p : known) {
            double dist = std::sqrt(squared_distance(tree.at(q), tree.at(p), tree.dims));
            bound = std::min(bound, core[p] + dist);
            if (dist < nearest) {
                nearest = dist;
                near_core = core[p];
            }
        }
        radius = std::max(radius, std::min(bound, near_core * gather_margin));
    }
    return radius;
}

// Proven bounds on the core distance of a query, and a guess, from the
// recently answered points.
struct Estimate {
    double lo = 0.0;
    double hi = infinity;
    double guess = 0.0;
};

Estimate estimate(const KdTree& tree, const double* qp, const std::vector<std::uint32_t>& known,
                  const std::vector<double>& core) {
    Estimate e;
    double nearest = infinity, near_core = 0.0;
    for (std::size_t k = known.size() - std::min(known.size(), recent_known); k < known.size();
         ++k) {
        const std::uint32_t p = known[k];
        double dist = std::sqrt(squared_distance(qp, tree.at(p), tree.dims));
        // The slack is taken of the operands, not of the difference: where
        // the two nearly cancel, their rounding would otherwise let lo pass
        // hi.
        const double span = (core[p] + dist) * triangle_slack;
        e.hi = std::min(e.hi, core[p] + dist + span);
        e.lo = std::max(e.lo, core[p] - dist - span);
        if (dist < nearest) {
            nearest = dist;
            near_core = core[p];
        }
    }
    const std::size_t recent = std::min(known.size(), recent_known);
    e.guess = planar_guess(tree, qp, known.data() + known.size() - recent, recent, core, near_core);
    return e;
}

// Stores the answer of query q and learns from its guess.
void record(std::uint32_t q, double answer, double guess, std::vector<double>& core,
            std::vector<std::uint32_t>& known, RunState& run) {
    core[q] = answer;
    learn(answer, guess, run.typical_error, run.guesses);
    known.push_back(q);
}

// Answers queries [from, end) from candidates gathered within sqrt(radius2)
// of the box [box_lo, box_hi] that holds them, in rings around `centre`.
void answer_shared(const KdTree& tree, const std::vector<std::int64_t>& weight_before,
                   std::size_t m, const double* box_lo, const double* box_hi, const double* centre,
                   const std::vector<std::uint32_t>& queries, double radius2,
                   std::vector<double>& core, SearchScratch& s, RunState& run) {
    std::vector<std::uint32_t>& known = s.known;
    // Too few candidates for the whole group: gather more, at last every
    // point (all of them weigh at least m).
    for (std::size_t doubled = 0;; ++doubled) {
        gather_rings(tree, box_lo, box_hi, radius2, centre, s.ring_scratch, s.rings);
        if (s.rings.total_weight() >= static_cast<std::int64_t>(m) || radius2 == infinity) break;
        radius2 = radius2 > 0.0 && doubled < gather_doublings ? radius2 * 2.0 : infinity;
    }
    s.query.resize(s.rings.points.count, !tree.weight.empty());

    for (std::uint32_t q : queries) {
        const double* qp = tree.at(q);
        const auto [lo, hi, guess] = estimate(tree, qp, known, core);
        double found2 = leaf_core2(s.rings, qp, m, guess, run.typical_error, lo, hi, s.query);
        if (found2 > radius2) {
            // A nearer point may lie outside what was gathered for the
            // group; the answer is no farther than what the group's
            // candidates gave. Searched for through the tree, where only the
            // points inside a window are kept.
            found2 = window_core2(tree, weight_before, q, m, guess, run.typical_error, lo,
                                  std::min(hi, std::sqrt(found2)), s.query);
        }
        record(q, std::sqrt(found2), guess, core, known, run);
    }
}

// Whether the points within sqrt(radius2) of the box [lo, hi] weigh more
// than `limit`, counting whole subtrees and every point of a leaf that
// reaches it; the walk ends as soon as they do.
bool weighs_more_within(const KdTree& tree, const std::vector<std::int64_t>& weight_before,
                        const double* lo, const double* hi, double radius2, std::int64_t limit,
                        std::vector<std::size_t>& stack) {
    const std::size_t d = tree.dims;
    std::int64_t weight = 0;
    stack.assign(1, 0);
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        const double* nlo = tree.lo(node);
        const double* nhi = tree.hi(node);
        if (sum_of_squared_gaps(d, [&](std::size_t j) {
                return nearest_gap(nlo[j], nhi[j], lo[j], hi[j]);
            }) > radius2)
            continue;
        const KdNode& n = tree.nodes[node];
        if (n.left < 0 || sum_of_squared_gaps(d, [&](std::size_t j) {
                              return farthest_gap(nlo[j], nhi[j], lo[j], hi[j]);
                          }) <= radius2) {
            weight += weight_before[n.end] - weight_before[n.begin];
            if (weight > limit) return true;
            continue;
        }
        stack.push_back(static_cast<std::size_t>(n.right));
        stack.push_back(static_cast<std::size_t>(n.left));
    }
    return false;
}

// The bounding box of `queries` into s.box, and its centre into s.centre.
void fit_query_box(const KdTree& tree, const std::vector<std::uint32_t>& queries,
                   SearchScratch& s) {
    const std::size_t d = tree.dims;
    // The box of the shared queries, and its centre.
    s.box.assign(2 * d, 0.0);
    double* lo = s.box.data();
    double* hi = lo + d;
    for (std::size_t j = 0; j < d; ++j) lo[j] = hi[j] = tree.at(queries.front())[j];
    for (std::uint32_t q : queries)
        for (std::size_t j = 0; j < d; ++j) {
            lo[j] = std::min(lo[j], tree.at(q)[j]);
            hi[j] = std::max(hi[j], tree.at(q)[j]);
        }
    double* centre = s.centre.data();
    for (std::size_t j = 0; j < d; ++j) centre[j] = 0.5 * (lo[j] + hi[j]);
}

// Answers the queries of subtree `node` from position `from` on (all but
// the one answered before the group). In a heavy tail a group mixes dense
// points with a few isolated ones far off, whose box can cut through the
// whole dense bulk: gathering around it would take most of the points, and
// its rings would tell the queries little. So the queries far from the
// group's middle, next to their typical gathering radius, are answered on
// their own through the tree; a subtree that holds such queries and is wide
// next to the others' gathering radius is split into its two subtrees first;
// the rest share candidates gathered around their own box.
void answer_subtree(const KdTree& tree, const std::vector<std::int64_t>& weight_before,
                    std::size_t m, std::size_t node, std::uint32_t from, std::vector<double>& core,
                    SearchScratch& s, RunState& run) {
    const KdNode& n = tree.nodes[node];
    const std::size_t d = tree.dims;
    std::vector<double>& radii = s.radii;
    radii.clear();
    std::vector<std::uint32_t>& queries = s.queries;
    queries.clear();
    for (std::uint32_t q = from; q < n.end; ++q)
        if (q != s.answered) queries.push_back(q);
    for (std::uint32_t q : queries)
        radii.push_back(gathering_radius(tree, core, q, q + 1, s.known));
    if (radii.empty()) return;
    s.values = radii;
    const auto middle = s.values.begin() + static_cast<std::ptrdiff_t>(radii.size() / 2);
    std::nth_element(s.values.begin(), middle, s.values.end());
    const double typical = *middle;
    // The middle of the queries, coordinate by coordinate.
    double* mid = s.centre.data();
    for (std::size_t j = 0; j < d; ++j) {
        s.values.clear();
        for (std::uint32_t q : queries) s.values.push_back(tree.at(q)[j]);
        auto half = s.values.begin() + static_cast<std::ptrdiff_t>(s.values.size() / 2);
        std::nth_element(s.values.begin(), half, s.values.end());
        mid[j] = *half;
    }
    const double limit2 = far_query * far_query * typical * typical;
    s.shared.clear();
    s.alone.clear();
    double radius = 0.0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const std::uint32_t q = queries[i];
        const double r = radii[i];
        if (squared_distance(tree.at(q), mid, d) <= limit2) {
            s.shared.push_back(q);
            radius = std::max(radius, r);
        } else {
            s.alone.push_back(q);
        }
    }
    const double radius2 = radius * radius;
    const bool wide = !s.alone.empty() &&
                      max_squared_distance(tree, node, node) > wide_group * wide_group * radius2;
    if (wide && !tree.is_leaf(node)) {
        for (auto child : {n.left, n.right}) {
            const KdNode& c = tree.nodes[static_cast<std::size_t>(child)];
            if (c.end > from)
                answer_subtree(tree, weight_before, m, static_cast<std::size_t>(child),
                               std::max(from, c.begin), core, s, run);
        }
        return;
    }
    if (!s.shared.empty()) {
        // Queries whose shared candidates would be too many for what they
        // share (in a heavy tail, sparse points whose reach takes in much of
        // the dense bulk) are answered on their own too: their windows cut
        // through few of the bulk's subtrees.
        fit_query_box(tree, s.shared, s);
        const double* lo = s.box.data();
        const double* hi = lo + d;
        if (weighs_more_within(tree, weight_before, lo, hi, radius2,
                               static_cast<std::int64_t>(
                                   std::max(shared_candidates_per_m * m, least_shared_limit)),
                               s.query.stack)) {
            s.alone.insert(s.alone.begin(), s.shared.begin(), s.shared.end());
        } else {
            answer_shared(tree, weight_before, m, lo, hi, s.centre.data(), s.shared, radius2, core,
                          s, run);
        }
    }
    // Their answers teach a running error of their own: isolated points are
    // guessed far worse than the rest, and would widen every window after,
    // while starting their windows from the others' error would cost them
    // pass after pass.
    for (std::uint32_t q : s.alone) {
        const auto [qlo, qhi, guess] = estimate(tree, tree.at(q), s.known, core);
        core[q] = std::sqrt(
            window_core2(tree, weight_before, q, m, guess, run.alone_error, qlo, qhi, s.query));
        learn(core[q], guess, run.alone_error, run.alone_guesses);
        s.known.push_back(q);
    }
}

// The query of [begin, end) nearest the coordinate-wise median of them.
std::uint32_t middle_query(const KdTree& tree, std::uint32_t begin, std::uint32_t end,
                           SearchScratch& s) {
    const std::size_t d = tree.dims;
    double* mid = s.centre.data();
    for (std::size_t j = 0; j < d; ++j) {
        s.values.clear();
        for (std::uint32_t q = begin; q < end; ++q) s.values.push_back(tree.at(q)[j]);
        auto half = s.values.begin() + static_cast<std::ptrdiff_t>(s.values.size() / 2);
        std::nth_element(s.values.begin(), half, s.values.end());
        mid[j] = *half;
    }
    std::uint32_t best = begin;
    double best2 = infinity;
    for (std::uint32_t q = begin; q < end; ++q) {
        const double d2 = squared_distance(tree.at(q), mid, d);
        if (d2 < best2) {
            best2 = d2;
            best = q;
        }
    }
    return best;
}

// Answers the queries of groups [first, last), in order, into `core`. Only the
// answers of these groups are read, so that runs of groups are independent.
void answer_groups(const KdTree& tree, std::size_t m, const Groups& groups, std::size_t first,
                   std::size_t last, std::vector<double>& core, SearchScratch& s) {
    s.centre.resize(tree.dims);
    std::vector<std::uint32_t>& known = s.known;
    RunState run;

    for (std::size_t g = first; g < last; ++g) {
        const std::size_t leaf = groups.node[g];
        const KdNode& node = tree.nodes[leaf];

        // A core distance moves by at most the distance moved, so the
        // previous group bounds every core distance here; the nearest known
        // point's core distance is a close guess.
        known.clear();
        // Where m events sit at one point, their core distances are 0: no
        // search, however many candidates that point would have brought.
        const std::size_t holding = smallest_node_holding(tree, groups, leaf, m);
        if (max_squared_distance(tree, holding, holding) == 0.0) {
            std::fill(core.begin() + node.begin, core.begin() + node.end, 0.0);
            continue;
        }
        s.answered = std::numeric_limits<std::uint32_t>::max();
        if (g > first) {
            const KdNode& prev = tree.nodes[groups.node[g - 1]];
            for (std::uint32_t p =
                     prev.end - std::min<std::uint32_t>(prev.end - prev.begin, recent_known);
                 p < prev.end; ++p)
                known.push_back(p);
        } else {
            // The first group of a run starts from one answer of its own,
            // searched for within a bound that needs no neighbours.
            // It is the query nearest the middle of the group, so that an
            // outlier does not set the gathering radius for all the others.
            const std::uint32_t q = middle_query(tree, node.begin, node.end, s);
            const double bound2 = nearest_leaves_bound(tree, groups, holding, q, m, s);
            core[q] = std::sqrt(shrinking_core2(tree, groups.weight_before, q, m, bound2, s.query));
            known.push_back(q);
            s.answered = q;
        }
        answer_subtree(tree, groups.weight_before, m, leaf, node.begin, core, s, run);
        s.trim();
    }
}

}  // namespace

std::vector<double> core_distances(const KdTree& tree, std::size_t m) {
    const std::size_t n = tree.size();
    std::vector<double> core(n, infinity);
    if (n == 0 || m == 0) return core;
    const Groups groups = find_groups(tree);
    if (groups.weight_before[n] < static_cast<std::int64_t>(m)) return core;

    // Blocks of a fixed number of groups, whatever the number of threads:
    // every answer is exact, so the split only decides the speed.
    const std::size_t blocks = (groups.node.size() + groups_per_block - 1) / groups_per_block;
    tbb::enumerable_thread_specific<SearchScratch> scratch;
    parallel_for_each_index(blocks, 1, [&](std::size_t b) {
        const std::size_t first = b * groups_per_block;
        const std::size_t last = std::min(groups.node.size(), first + groups_per_block);
        answer_groups(tree, m, groups, first, last, core, scratch.local());
    });
    return core;
}
