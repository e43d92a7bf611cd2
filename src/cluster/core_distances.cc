#include "cluster/core_distances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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
// The gathering radius around a leaf, relative to the largest guess in it.
// Too small only costs a search of their own for the queries it fails:
// every answer is checked.
constexpr double gather_margin = 1.25;
// Relative slack on bounds derived through the triangle inequality, far
// above the rounding of the few operations that they rest on.
constexpr double triangle_slack = 1e-9;
// Queries are answered in groups: the largest subtrees of at most this many
// points, which share one candidate set.
constexpr std::size_t group_size = 64;
// Bounds and guesses come from this many of the most recently answered points.
constexpr std::size_t recent_known = 16;
// Groups are answered in blocks of this many, one block to a task; each
// block starts afresh, without the answers of the one before.
constexpr std::size_t groups_per_block = 32;

// Measured squared distances of one query and the selection buffers.
struct QueryScratch {
    std::vector<double> dist2;
    std::vector<double> shell;
    std::vector<std::int64_t> shell_weight;  // when the points are weighted
    std::vector<double> single_dist2;        // for single_core2()
    std::vector<std::int64_t> single_weight;
    std::vector<std::size_t> stack;

    void resize(std::size_t count, bool weighted) {
        dist2.resize(count);
        shell.resize(count);
        if (weighted) shell_weight.resize(count);
    }
    Shell to_shell() { return {shell.data(), shell_weight.empty() ? nullptr : shell_weight.data()}; }
};

// The smallest of the shell's first `count` squared distances at which the
// weights up to it, after `below` under the window, reach m.
double select_in_shell(Shell shell, std::size_t count, std::size_t m, std::int64_t below) {
    return select_weighted(shell.dist2, shell.weight, count, static_cast<std::int64_t>(m) - below);
}

// The core distance, squared, of point q over all points, for a query that
// its group's shared candidates could not answer: every point within the
// proven bound `radius2` is looked at, or every point when that falls short.
double single_core2(const KdTree& tree, std::uint32_t q, std::size_t m, double radius2,
                    QueryScratch& scratch) {
    const double* qp = tree.at(q);
    const bool weighted = !tree.weight.empty();
    std::vector<double>& dist2 = scratch.single_dist2;
    std::vector<std::int64_t>& weight = scratch.single_weight;
    for (;;) {
        dist2.clear();
        weight.clear();
        std::int64_t total = 0;
        walk_leaves_within(
            tree, radius2, scratch.stack, [&](std::size_t node) { return min_squared_distance(tree, node, qp); },
            [&](const KdNode& n) {
                for (std::uint32_t pos = n.begin; pos < n.end; ++pos) {
                    double d2 = squared_distance(qp, tree.at(pos), tree.dims);
                    if (d2 <= radius2) {
                        dist2.push_back(d2);
                        total += tree.weight_at(pos);
                        if (weighted) weight.push_back(tree.weight_at(pos));
                    }
                }
            });
        if (total >= static_cast<std::int64_t>(m)) break;
        radius2 = infinity;
    }
    return select_weighted(dist2.data(), weighted ? weight.data() : nullptr, dist2.size(),
                           static_cast<std::int64_t>(m));
}

// The m-th smallest squared distance from q to the leaf's candidates, exact.
// Rings that lie wholly inside the wide window's lower edge, as seen from q
// through the triangle inequality, are only counted; rings wholly beyond its
// upper edge are skipped; the rest are measured. When neither guessed window
// holds the answer, every candidate is measured against the proven bound.
double leaf_core2(const Rings& rings, const double* q, double offset, std::size_t m, double guess,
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
    const double reach = offset * (1.0 + triangle_slack);
    if (narrow.lo2 <= narrow.hi2 && wide.lo2 <= wide.hi2) {
        std::size_t ring = 0;
        while (ring < ring_count) {
            double far = (rings.outer[ring] + reach) * (1.0 + triangle_slack);
            if (rings.first[ring + 1] > rings.first[ring] && !(far * far < wide.lo2)) break;
            ++ring;
        }
        const std::int64_t certain = rings.weight_before[ring];
        std::size_t last = ring;
        while (last < ring_count) {
            double near = (rings.inner[last] - reach) * (1.0 - triangle_slack);
            if (rings.first[last + 1] > rings.first[last] && near > 0.0 && near * near > wide.hi2) break;
            ++last;
        }
        const std::size_t begin = rings.first[ring], end = rings.first[last];
        narrow.below = wide.below = certain;
        narrow.not_above = wide.not_above = certain;
        std::size_t in_narrow = measure(points, begin, end, q, dist2, narrow, wide, shell);
        if (narrow.holds(m)) return select_in_shell(shell, in_narrow, m, narrow.below);
        if (wide.holds(m)) {
            std::size_t s = gather_window(points, begin, end, dist2, wide, shell);
            return select_in_shell(shell, s, m, wide.below);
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

// Everything a run of groups needs besides the tree and the answers; its
// contents never change a result.
struct SearchScratch {
    RingScratch ring_scratch;
    Rings rings;
    QueryScratch query;
    std::vector<double> centre;
    std::vector<std::uint32_t> known;  // points near the group whose core distance is known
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
        if (node.begin < covered || (node.end - node.begin > group_size && !tree.is_leaf(k))) continue;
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
std::size_t smallest_node_holding(const KdTree& tree, const Groups& g, std::size_t group, std::size_t m) {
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

// Answers the queries of groups [first, last), in order, into `core`. Only the
// answers of these groups are read, so that runs of groups are independent.
void answer_groups(const KdTree& tree, std::size_t m, const Groups& groups, std::size_t first,
                   std::size_t last, std::vector<double>& core, SearchScratch& s) {
    const std::size_t d = tree.dims;
    const bool weighted = !tree.weight.empty();
    s.centre.resize(d);
    double* centre = s.centre.data();
    std::vector<std::uint32_t>& known = s.known;
    // Running mean of |core - guess| / guess: a plain mean over the first
    // answers of the run (after a prior of a few), then a moving one.
    double typical_error = first_typical_error;
    double guesses = prior_guesses;

    for (std::size_t g = first; g < last; ++g) {
        const std::size_t leaf = groups.node[g];
        const KdNode& node = tree.nodes[leaf];
        for (std::size_t j = 0; j < d; ++j) centre[j] = 0.5 * (tree.lo(leaf)[j] + tree.hi(leaf)[j]);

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
        std::uint32_t unanswered = node.begin;
        if (g > first) {
            const KdNode& prev = tree.nodes[groups.node[g - 1]];
            for (std::uint32_t p = prev.end - std::min<std::uint32_t>(prev.end - prev.begin, recent_known);
                 p < prev.end; ++p)
                known.push_back(p);
        } else {
            // The first group of a run starts from one answer of its own,
            // searched for within a bound that needs no neighbours.
            const double bound2 = max_squared_distance(tree, holding, tree.at(unanswered));
            core[unanswered] = std::sqrt(single_core2(tree, unanswered, m, bound2, s.query));
            known.push_back(unanswered++);
        }
        double radius = 0.0;
        {
            for (std::uint32_t q = node.begin; q < node.end; ++q) {
                double bound = infinity, nearest = infinity, near_core = 0.0;
                for (std::uint32_t p : known) {
                    double dist = std::sqrt(squared_distance(tree.at(q), tree.at(p), d));
                    bound = std::min(bound, core[p] + dist);
                    if (dist < nearest) {
                        nearest = dist;
                        near_core = core[p];
                    }
                }
                radius = std::max(radius, std::min(bound, near_core * gather_margin));
            }
        }
        double radius2 = radius * radius;

        // Too few candidates for the whole group: gather more.
        for (;;) {
            gather_rings(tree, leaf, radius2, centre, s.ring_scratch, s.rings);
            if (s.rings.weight_before[ring_count] >= static_cast<std::int64_t>(m)) break;
            radius2 = radius2 > 0.0 ? radius2 * 2.0 : infinity;
        }
        s.query.resize(s.rings.points.count, weighted);

        for (std::uint32_t q = unanswered; q < node.end; ++q) {
            const double* qp = tree.at(q);
            double lo = 0.0, hi = infinity, nearest = infinity, near_core = 0.0;
            for (std::size_t k = known.size() - std::min(known.size(), recent_known); k < known.size(); ++k) {
                const std::uint32_t p = known[k];
                double dist = std::sqrt(squared_distance(qp, tree.at(p), d));
                hi = std::min(hi, core[p] + dist);
                lo = std::max(lo, core[p] - dist);
                if (dist < nearest) {
                    nearest = dist;
                    near_core = core[p];
                }
            }
            const std::size_t recent = std::min(known.size(), recent_known);
            const double guess = planar_guess(tree, qp, known.data() + known.size() - recent,
                                              recent, core, near_core);
            const double offset = std::sqrt(squared_distance(qp, centre, d));
            double found2 = leaf_core2(s.rings, qp, offset, m, guess, typical_error, lo, hi, s.query);
            if (found2 > radius2) {
                // A nearer point may lie outside what was gathered for the
                // group; the answer is no farther than what the group's
                // candidates gave.
                found2 = single_core2(tree, q, m, std::min(found2, hi * hi * (1.0 + 1e-12)), s.query);
            }
            core[q] = std::sqrt(found2);
            if (guess > 0.0) {
                double error = std::fabs(core[q] - guess) / guess;
                guesses += 1.0;
                const double rate = std::max(1.0 / guesses, 0.02);
                typical_error = (1.0 - rate) * typical_error + rate * std::min(error, 1.0);
            }
            known.push_back(q);
        }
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
